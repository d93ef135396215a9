#pragma once
// "-install" of the café PC's program: the service part as a systemd unit, started at once, and
// the desktop part as an XDG autostart entry, so that every desktop session starts it.
#include <string>

// Where the entry goes: the system's autostart folder for root (every user's session), the
// user's own otherwise ($XDG_CONFIG_HOME/autostart or ~/.config/autostart). Empty when neither
// can be found.
[[nodiscard]] std::string AutostartEntryPath(const std::string& systemFolder);

// The entry's text; the program is quoted by the desktop-entry rules, so blanks, quotes and
// "$" in its path stay one argument.
[[nodiscard]] std::string AutostartEntryText(const std::wstring& executable);

// Writes the entry (and its folder); true when it is there whole.
bool WriteAutostartEntry(const std::string& path, const std::wstring& executable);
