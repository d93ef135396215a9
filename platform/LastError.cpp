#include "platform/LastError.h"

#include "platform/TextCodec.h"

#include <array>
#include <cerrno>
#include <cstring>

namespace platform {

namespace {
thread_local uint32_t t_lastError = 0;
} // namespace

uint32_t GetLastError()
{
    return t_lastError;
}

void SetLastError(uint32_t code)
{
    t_lastError = code;
}

void SetLastErrorFromErrno()
{
    t_lastError = static_cast<uint32_t>(errno);
}

std::wstring ErrorText(uint32_t code)
{
    // Codes above INT_MAX are no errno values; strerrorname_np tells the known ones apart
    // from "Unknown error N".
    if (code == 0 || code > static_cast<uint32_t>(INT32_MAX) ||
        strerrorname_np(static_cast<int>(code)) == nullptr) {
        return {};
    }
    std::array<char, 256> buffer{};
    const char* text = strerror_r(static_cast<int>(code), buffer.data(), buffer.size());
    if (text == nullptr || *text == '\0') {
        return {};
    }
    return FromUtf8(text) + L"\r\n";
}

} // namespace platform

namespace platform {

std::wstring ErrorTextLine(uint32_t code)
{
    std::wstring text = ErrorText(code);
    while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n'))
        text.pop_back();
    return text;
}

} // namespace platform
