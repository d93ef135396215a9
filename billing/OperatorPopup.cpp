/*
 * Starts a notification process for the operator if the configured switch is on and the launcher
 * allows it. Message and sound path are cleaned before they become arguments, and a failed launch
 * is logged, not reported to the caller.
 */
#include "billing/OperatorPopup.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>
#include <system_error>
#include <vector>

#include "billing/UserSessionLauncher.h"
#include "framework/Log.h"
#include "platform/ProgramPath.h"
#include "platform/TextCodec.h"
#include "records/ConfigEntries.h"
#include "records/RecordLine.h"

namespace {

std::wstring PopupText(std::wstring_view message)
{
    std::wstring text;
    for (const wchar_t c : message) {
        if (c >= L' ' && c != L'"' && c != 0x7f)
            text += c;
    }
    return text;
}

std::wstring SoundFile(const std::wstring& path)
{
    std::error_code error;
    // The error_code overload does not throw, so an unreadable path simply yields an empty one and
    // the pop-up goes without it.
    return !path.empty() && std::filesystem::is_regular_file(platform::ToUtf8(path), error) ? path : L"";
}

} // namespace

void NotifyOperator(const std::wstring& switchKey, const std::wstring& pathKey, const std::wstring& message,
                    const std::wstring& source)
{
    const std::optional<std::wstring> enabled = ReadConfigText(switchKey);
    const std::shared_ptr<UserSessionLauncher> launcher = OperatorPopupLauncher().get();
    // A missing switch entry counts as off. PopupAllowed comes last, so it is not asked about a
    // switch that is off.
    if (!enabled || ReadIntField(*enabled) == 0 || !launcher->PopupAllowed(switchKey, source))
        return;
    const std::vector<std::wstring> arguments{
        platform::ExecutablePath(), L"-notification", L"-msg=" + PopupText(message),
        L"-soundpath=" + SoundFile(ReadConfigText(pathKey).value_or(L""))};
    if (!launcher->Launch(arguments))
        WriteLog(L"Operator notification not shown: no desktop session");
}
