/*
 * Reads the launcher's settings with a default for each key, and builds the support page's address
 * from them. ReadLauncherSettings settles the install folder before the three argument lists,
 * because VerbArguments writes that folder into them. SupportPageAddress tests the server text
 * before it appends anything and answers a refused one with an empty text, which the caller must
 * check.
 */
#include "launcher/LauncherSettings.h"

#include <algorithm>
#include <cwctype>

#include "framework/QueryString.h"
#include "platform/IniFile.h"
#include "platform/Process.h"
#include "platform/AsciiCase.h"

namespace {

constexpr const wchar_t* kSection = L"Remote";
constexpr const wchar_t* kFolderPlaceholder = L"{folder}";

// The arguments of a verb; the placeholder of the install folder replaced after the split.
std::vector<std::wstring> VerbArguments(const std::wstring& text, const std::wstring& folder)
{
    std::vector<std::wstring> arguments = platform::SplitCommandLine(L"program " + text);
    arguments.erase(arguments.begin());
    for (std::wstring& argument : arguments) {
        // The search goes on behind the inserted folder. A folder whose own name contains the
        // placeholder would otherwise be expanded again and again without end.
        for (size_t at = argument.find(kFolderPlaceholder); at != std::wstring::npos;
             at = argument.find(kFolderPlaceholder, at + folder.size())) {
            argument.replace(at, std::wstring_view(kFolderPlaceholder).size(), folder);
        }
    }
    return arguments;
}

} // namespace

LauncherSettings ReadLauncherSettings(const std::wstring& settingsFile, const std::wstring& launcherFolder)
{
    const auto read = [&](const wchar_t* key, const std::wstring& fallback) {
        return platform::ReadIniString(settingsFile, kSection, key, fallback);
    };
    LauncherSettings settings;
    settings.program = read(L"Program", launcherFolder + L"/AnyDesk");
    settings.unit = read(L"Unit", L"AnyDesk");
    settings.installFolder = read(L"InstallFolder", launcherFolder + L"/AnyDesk-install");
    settings.installArguments =
        VerbArguments(read(L"InstallArguments", L"--install {folder} --silent"), settings.installFolder);
    settings.passwordArguments =
        VerbArguments(read(L"PasswordArguments", L"--set-password"), settings.installFolder);
    settings.idArguments = VerbArguments(read(L"IdArguments", L"--get-id"), settings.installFolder);
    settings.supportServer = read(L"SupportServer", L"https://support.vantrel.example");
    return settings;
}

std::wstring SupportPageAddress(const std::wstring& supportServer, const std::wstring& product,
                                const std::wstring& version, const std::wstring& sessionId)
{
    constexpr std::wstring_view kScheme = L"https://";
    // The scheme alone is refused, as a host must follow it. A ? or # in the server would turn the
    // path appended below into part of a query or fragment.
    if (supportServer.size() <= kScheme.size() || !platform::StartsWithAsciiNoCase(supportServer, kScheme) ||
        supportServer.find_first_of(L"?# \t\r\n") != std::wstring::npos)
        return {};
    std::wstring server = supportServer;
    // The appended path brings its own slash, so all trailing ones go: a server ending in two
    // slashes loses both.
    while (server.ends_with(L'/'))
        server.pop_back();
    // Upper case is made before the encoding, so it changes the product's letters and not the
    // encoded text.
    std::wstring upper = product;
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](wchar_t c) { return static_cast<wchar_t>(std::towupper(c)); });
    return server + L"/halvix.php?type=askremote&product=" + UrlEncode(upper) + L"&version=" +
           UrlEncode(version) + L"&sessionid=" + UrlEncode(sessionId);
}
