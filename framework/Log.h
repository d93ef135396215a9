#pragma once
// The program folder and the daily log.
#include <cstdint>
#include <string>

#include "platform/Format.h"
#include "platform/LastError.h"

std::wstring GetExeFolder();
std::wstring GetExeBaseName();
// The executable's path with its extension replaced by ".ini" (added when there is none).
std::wstring GetLocalSettingsFile();
// Creates the folder and its missing parents; true when the folder exists afterwards.
bool CreateFolder(const std::wstring& path);
std::wstring GetErrorText(uint32_t code);

// Writes one already formatted message (the log settings, purge and both daily files).
// lastError is the caller's last-error code, taken before anything else ran; an error
// message ("*** ERROR ***" at its start) then carries its reason.
// Which messages are copied to stderr, where the journal keeps them.
enum class StderrCopy {
    ErrorsAndWarnings, // "*** ERROR ***" or "*** WARNING ***" at the start
    Always,
    Never, // the caller tells the terminal in its own words
};
void WriteLogText(const std::wstring& message, uint32_t lastError = platform::GetLastError(),
                  StderrCopy copy = StderrCopy::ErrorsAndWarnings);
// Today's log file.
std::wstring CurrentLogFile();

// printf-style: WriteLog(L"Client %s login", account). Never reports a failure.
template <typename... Args> void WriteLog(const wchar_t* format, const Args&... args)
{
    const uint32_t lastError = platform::GetLastError();
    WriteLogText(platform::Format(format, args...), lastError);
}

// A message that whoever started the program sees on the terminal (stderr) too.
template <typename... Args> void WriteLogAndStderr(const wchar_t* format, const Args&... args)
{
    const uint32_t lastError = platform::GetLastError();
    WriteLogText(platform::Format(format, args...), lastError, StderrCopy::Always);
}
