#pragma once
// Where the emulated peers send from: every café PC from an address of its own in 127.10/16,
// the consoles from 127.0.1.x, the clients of the rate runs from 127.20.0.x.
#include <string>

#include "platform/Format.h"

// Up to 250 x 250 PCs.
inline constexpr int kMaxPcs = 62500;

[[nodiscard]] inline std::string PcAddress(int pc)
{
    return platform::FormatNarrow("127.10.%d.%d", 1 + pc / 250, 1 + pc % 250);
}
[[nodiscard]] inline std::string PcHostname(int pc)
{
    return platform::FormatNarrow("CAFE-%05d", pc + 1);
}
[[nodiscard]] inline std::string ConsoleAddress(int console)
{
    return platform::FormatNarrow("127.0.1.%d", 1 + console);
}
[[nodiscard]] inline std::string ConsoleHostname(int console)
{
    return platform::FormatNarrow("COUNTER-%d", console + 1);
}
[[nodiscard]] inline std::string RateClientAddress(int client)
{
    return platform::FormatNarrow("127.20.%d.%d", 1 + client / 250, 1 + client % 250);
}
