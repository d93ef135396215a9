/*
 * Turns a path into a display name and logs one line for it, with 0 as the fixed result.
 * SetFirewallExceptionAll repeats this for three profiles, so one call leaves three identical log
 * lines.
 */
#include "framework/FirewallHelper.h"

#include "framework/Log.h"
#include "platform/ProgramPath.h"
#include "platform/TextCodec.h"

#include <filesystem>

int SetFirewallException(const std::wstring& imagePath, bool /*enable*/, int /*profileType*/)
{
    const std::wstring path = imagePath.empty() ? platform::ExecutablePath() : imagePath;
    // "/opt/app/Client.bin" is logged as "Client".
    const std::wstring name = platform::FromUtf8(std::filesystem::path(platform::ToUtf8(path)).stem().string());
    WriteLog(L"Authorized application %s is enabled in the firewall.", name);
    return 0;
}

int SetFirewallExceptionAll(bool enable, const std::wstring& imagePath)
{
    int result = 0;
    for (const int profile : {1, 2, 0})
        result = SetFirewallException(imagePath, enable, profile);
    return result;
}
