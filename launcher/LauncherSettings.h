#pragma once
// The launcher's settings, in section [Remote] of its settings file: the remote-desktop program
// it drives (its file, the service unit its install creates, the folder it installs into and
// the arguments of its install, set-password and get-id verbs), and the support web server.
// Argument texts are split like a command line; "{folder}" in an argument stands for the
// install folder, so a folder with blanks stays one argument.
#include <string>
#include <vector>

struct LauncherSettings {
    std::wstring program;
    std::wstring unit;
    std::wstring installFolder;
    std::vector<std::wstring> installArguments;
    std::vector<std::wstring> passwordArguments;
    std::vector<std::wstring> idArguments;
    std::wstring supportServer; // scheme and host, "https://..." only
};

// Missing keys take the defaults, with the program and its install folder in the launcher's folder.
[[nodiscard]] LauncherSettings ReadLauncherSettings(const std::wstring& settingsFile,
                                                    const std::wstring& launcherFolder);

// The support page for the session: "<server>/halvix.php?type=askremote&product=...&version=...
// &sessionid=...", the product in upper case and every value URL-encoded. Only the session id
// goes there, never its password. Empty when the server is not an https address.
[[nodiscard]] std::wstring SupportPageAddress(const std::wstring& supportServer, const std::wstring& product,
                                              const std::wstring& version, const std::wstring& sessionId);
