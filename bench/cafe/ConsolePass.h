#pragma once
// A console's PC tab refreshed as the console does it every second: the PC list, then each
// PC's online state and cost, then the member and order lists.
#include <chrono>
#include <string>
#include <vector>

#include "cafe/LatencyBook.h"
#include "records/PcInfo.h"

inline constexpr std::chrono::seconds kConsolePassPeriod{1};
inline constexpr double kConsolePassTargetSeconds = 1;
// The second console's operator.
inline constexpr const char* kCashier = "counter2";

// Makes the Cashier account from the administrator's console and logs it in at the console's
// address.
[[nodiscard]] bool LogInCashier(LatencyBook& book, const std::string& adminConsole, int console);

// One pass from the console's address; the PCs of its list.
std::vector<PcInfo> RunConsolePass(LatencyBook& book, const std::string& console);
// The same requests for the given PCs against the reference loop on the port, which answers
// every line alike.
void RunReferencePass(LatencyBook& book, const std::string& console, const std::vector<PcInfo>& pcs,
                      int port);

// Prints the passes' median and p99 against the target.
void PrintConsolePasses(const std::vector<double>& passSeconds);
// Prints the reference passes' median and p99 and the ratio of the medians.
void PrintReferencePasses(const std::vector<double>& passSeconds,
                          const std::vector<double>& referenceSeconds);
