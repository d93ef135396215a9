/*
 * Matches the argument list, which comes without the program's own name, against the fixed words
 * of the special starts. The functions only read the list and keep no state, so they can be asked
 * in any order and more than once.
 */
#include "console/app/ConsoleArguments.h"

#include <string_view>

#include "framework/WinAppBasic.h"
#include "platform/AsciiCase.h"

namespace {

constexpr std::wstring_view kSoundPrefix = L"soundpath=";
constexpr std::wstring_view kMessagePrefix = L"msg=";

} // namespace

std::optional<NotificationRequest> ParseNotificationRequest(const std::vector<std::wstring>& arguments)
{
    if (arguments.size() < 2 || !platform::EqualsAsciiNoCase(arguments.front(), L"-notification"))
        return std::nullopt;
    NotificationRequest request;
    // Kept apart from the text so that an empty "-msg=" counts as given and yields an empty
    // message instead of the second argument.
    bool messageGiven = false;
    // The first argument runs through the loop too; "-notification" matches neither prefix and is
    // passed over.
    for (const std::wstring& argument : arguments) {
        const std::wstring_view rest =
            argument.empty() ? std::wstring_view() : std::wstring_view(argument).substr(1);
        if (platform::StartsWithAsciiNoCase(rest, kSoundPrefix)) {
            request.soundPath = rest.substr(kSoundPrefix.size());
        } else if (platform::StartsWithAsciiNoCase(rest, kMessagePrefix)) {
            request.message = rest.substr(kMessagePrefix.size());
            messageGiven = true;
        }
    }
    if (!messageGiven)
        request.message = arguments[1];
    return request;
}

bool IsInstallRequest(const std::vector<std::wstring>& arguments)
{
    return arguments.size() == 1 && IsCommandLineOption(arguments.front(), L"-install");
}

std::optional<std::wstring> WakeOnLanRequest(const std::vector<std::wstring>& arguments)
{
    if (arguments.size() < 2 || !IsCommandLineOption(arguments.front(), L"-wol"))
        return std::nullopt;
    const std::wstring& mac = arguments[1];
    // Six pairs of digits and five separators make 17, as in "00:11:22:33:44:55"; the digits
    // themselves are not checked here.
    if (mac.size() != 17 || mac.find(L':') == std::wstring::npos)
        return std::nullopt;
    return mac;
}

bool IsQuietStart(const std::vector<std::wstring>& arguments)
{
    return IsCommandLineOption(JoinCommandLine(arguments), L"-mini");
}

bool IsConsoleCommandLine(const std::vector<std::wstring>& arguments)
{
    // The empty test has to come first, since front() below needs at least one argument.
    return arguments.empty() || IsQuietStart(arguments) || IsInstallRequest(arguments) ||
           IsCommandLineOption(arguments.front(), L"-wol");
}
