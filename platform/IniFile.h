#pragma once
// Ini files with the profile semantics the settings were written for: section and key names
// compared without regard to ASCII case, keys and values trimmed, a value in matching quotes
// loses them, the first match wins, a section reads as "key=value" lines, a UTF-8 BOM is
// skipped. Files are UTF-8. Safe against concurrent readers and writers, in this process and
// in others (a lock file beside the ini file).
#include <optional>
#include <string>
#include <vector>

namespace platform {

std::wstring ReadIniString(const std::wstring& file, const std::wstring& section, const std::wstring& key,
                           const std::wstring& fallback = L"");
// A number as the profile functions read it: leading decimal digits (with a sign), else the fallback.
int ReadIniInt(const std::wstring& file, const std::wstring& section, const std::wstring& key, int fallback);
std::vector<std::wstring> ReadIniSection(const std::wstring& file, const std::wstring& section);
// Writes or replaces the key; the file and its folder are created when missing.
bool WriteIniString(const std::wstring& file, const std::wstring& section, const std::wstring& key,
                    const std::wstring& value);
// Whether the file can be read as settings: empty when it can (or does not exist), else the
// reason ("cannot be read: ...", "line 3 is not a setting", "no section [RecordsStore]" when a
// section is asked for and missing).
std::wstring IniFileProblem(const std::wstring& file, const std::wstring& requiredSection = L"");
// The key's number when its value is one (ReadIniInt's reading), nothing when the key is
// missing or empty; a value that is no number sets *unreadable and gives nothing.
std::optional<int> ReadIniNumber(const std::wstring& file, const std::wstring& section, const std::wstring& key,
                                 bool* unreadable);
bool DeleteIniKey(const std::wstring& file, const std::wstring& section, const std::wstring& key);

} // namespace platform
