#pragma once
// The report tab's export of the listed rows as a TAB-separated text or a CSV file, in UTF-8.
// No field can shift the columns (TABs and line ends become blanks, CSV quotes are doubled) and
// none can become a spreadsheet formula (a leading "=", "+", "-" or "@" gets a "'" before it).
// The file is written beside the target and renamed over it, so that a failed export leaves an
// existing file as it was.
#include <string>
#include <vector>

struct ReportInfo;

enum class ExportFormat { Text, Csv };

// The path with the format's extension appended unless the path holds it anywhere (as typed).
[[nodiscard]] std::wstring ExportPath(const std::wstring& typed, ExportFormat format);
// The file's bytes: the header, then a line per row.
[[nodiscard]] std::string ExportBytes(const std::vector<ReportInfo>& rows, ExportFormat format);
// True when the file was written; else the reason.
bool WriteExportFile(const std::wstring& path, const std::string& bytes, std::wstring& error);
