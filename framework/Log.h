#pragma once
// The program folder and the daily log.
#include <cstdint>
#include <string>

#include "platform/Format.h"

std::wstring GetExeFolder();
std::wstring GetExeBaseName();
// The executable's path with its extension replaced by ".ini" (added when there is none).
std::wstring GetLocalSettingsFile();
bool CreateFolder(const std::wstring& path);
std::wstring GetErrorText(uint32_t code);

// Writes one already formatted message (the log settings, purge and both daily files).
void WriteLogText(const std::wstring& message);

// printf-style: WriteLog(L"Client %s login", account). Never reports a failure.
template <typename... Args>
void WriteLog(const wchar_t* format, const Args&... args)
{
    WriteLogText(platform::Format(format, args...));
}
