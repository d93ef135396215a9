#include "launcher/SessionPassword.h"

#include <cerrno>
#include <cstdint>
#include <stdexcept>

#include <sys/random.h>

#include "platform/Format.h"

namespace {

uint32_t RandomWord()
{
    uint32_t word = 0;
    ssize_t got = 0;
    do {
        got = ::getrandom(&word, sizeof word, 0);
    } while (got < 0 && errno == EINTR);
    if (got != static_cast<ssize_t>(sizeof word))
        throw std::runtime_error("no random numbers");
    return word;
}

} // namespace

std::wstring MakeSessionPassword()
{
    constexpr uint32_t kRange = 1000000;
    // Words at or above the last whole multiple of the range would favour the low numbers.
    constexpr uint32_t kLimit = UINT32_MAX - UINT32_MAX % kRange;
    uint32_t word = RandomWord();
    while (word >= kLimit)
        word = RandomWord();
    return platform::Format(L"%06u", word % kRange);
}
