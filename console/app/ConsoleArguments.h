#pragma once
// The server program's own command-line words (after the program; compared without regard to
// case): the notification pop-up, the install step and Wake-on-LAN.
#include <optional>
#include <string>
#include <vector>

struct NotificationRequest {
    std::wstring message;
    std::wstring soundPath;
};

// "-notification" first, with at least one more argument. Every argument's first character
// (its dash) is skipped and the rest compared with "soundpath=" and "msg="; a later one of a
// kind replaces an earlier one. Without any "msg=" the second argument as it stands is the
// text (the form the service's own notices are started with).
[[nodiscard]] std::optional<NotificationRequest>
ParseNotificationRequest(const std::vector<std::wstring>& arguments);

// "-install" as the only argument.
[[nodiscard]] bool IsInstallRequest(const std::vector<std::wstring>& arguments);

// "-wol" first and a MAC address text of 17 characters with a colon in it after it.
[[nodiscard]] std::optional<std::wstring> WakeOnLanRequest(const std::vector<std::wstring>& arguments);

// A command line the console starts with: none, "-mini", "-install", or "-wol" with a MAC text
// that is not one (the Wake-on-LAN step ignores it). Anything else is an unknown option.
[[nodiscard]] bool IsConsoleCommandLine(const std::vector<std::wstring>& arguments);

// "-mini" as the whole command line: the console starts without taking the foreground.
[[nodiscard]] bool IsQuietStart(const std::vector<std::wstring>& arguments);
