/*
 * Turns the command line into a LoadOptions whose numbers lie within fixed bounds, or prints the
 * offending argument with the usage and returns none. ParseLoadOptions keeps a table from option
 * name to setter; each setter checks its text through ReadInt, ReadReal or SetPhases and writes
 * straight into the result. The first bad argument ends the parsing.
 */
#include "cafe/LoadOptions.h"

#include <cstdlib>
#include <functional>
#include <map>
#include <string_view>

#include "BenchOutput.h"
#include "cafe/PeerAddresses.h"

namespace {

constexpr const char* kUsage =
    "usage: bench_cafe_load [--smoke] [--phases=rates,rest,cafe] [--connections=N] [--rate-seconds=S]\n"
    "       [--rate-rounds=N] [--rest-pcs=N] [--window=S] [--rest-compression=F] [--commands=N]\n"
    "       [--command-rate=R] [--list-calls=N] [--console-seconds=S] [--cafe-pcs=N] [--consoles=1|2]\n"
    "       [--cafe-seconds=S] [--cafe-compression=F] [--service=PROGRAM]\n";

// A few PCs for a few seconds: proves the invariants, measures nothing.
void MakeSmoke(LoadOptions& options)
{
    // Fields not set here keep their defaults. With cafeCompression at 60, the 8 s café run below
    // covers 8 café minutes.
    options.connections = 8;
    options.rateSeconds = 1;
    options.rateRounds = 1;
    options.restPcs = 20;
    options.windowSeconds = 2;
    options.restCompression = 10;
    options.commands = 20;
    options.listCalls = 5;
    options.consoleSeconds = 2;
    options.cafePcs = 4;
    options.consoles = 1;
    options.cafeSeconds = 8;
}

bool SetPhases(LoadOptions& options, std::string_view list)
{
    // The list replaces the default of all three phases, so a phase that is not named does not
    // run.
    options.rates = options.rest = options.cafe = false;
    // The <= lets an empty last name be seen and refused. "rates,cafe" gives "rates" from 0 and
    // "cafe" from 6, then start becomes 11 and the loop ends; "rates," gives an empty name at 6
    // and fails.
    for (size_t start = 0; start <= list.size();) {
        const size_t comma = std::min(list.find(',', start), list.size());
        const std::string_view name = list.substr(start, comma - start);
        if (name == "rates")
            options.rates = true;
        else if (name == "rest")
            options.rest = true;
        else if (name == "cafe")
            options.cafe = true;
        else
            return false;
        start = comma + 1;
    }
    return true;
}

// A whole number within the bounds.
bool ReadInt(std::string_view text, int low, int high, int& value)
{
    // strtol needs a terminated string, which a string_view does not promise.
    const std::string copy(text);
    char* end = nullptr;
    const long number = std::strtol(copy.c_str(), &end, 10);
    // Text after the number, as in "12x", is refused. A number too large for long comes back as
    // the type's limit and fails the bounds.
    if (copy.empty() || *end != '\0' || number < low || number > high)
        return false;
    value = static_cast<int>(number);
    return true;
}

bool ReadReal(std::string_view text, double low, double high, double& value)
{
    const std::string copy(text);
    char* end = nullptr;
    const double number = std::strtod(copy.c_str(), &end);
    // Written as a negated "within bounds" so that NaN, for which every comparison is false, is
    // refused too.
    if (copy.empty() || *end != '\0' || !(number >= low && number <= high))
        return false;
    value = number;
    return true;
}

} // namespace

std::optional<LoadOptions> ParseLoadOptions(int argc, char** argv)
{
    LoadOptions options;
    using Setter = std::function<bool(std::string_view)>;
    // The setter keeps a reference to the field, so it must not outlive options.
    const auto integer = [](int& field, int low, int high) -> Setter {
        return [&field, low, high](std::string_view text) { return ReadInt(text, low, high, field); };
    };
    const auto real = [](double& field, double low, double high) -> Setter {
        return [&field, low, high](std::string_view text) { return ReadReal(text, low, high, field); };
    };
    const std::map<std::string_view, Setter> setters{
        {"--phases", [&options](std::string_view text) { return SetPhases(options, text); }},
        {"--connections", integer(options.connections, 1, 250)},
        {"--rate-seconds", integer(options.rateSeconds, 1, 60)},
        {"--rate-rounds", integer(options.rateRounds, 1, 10)},
        {"--rest-pcs", integer(options.restPcs, 1, kMaxPcs)},
        {"--window", integer(options.windowSeconds, 1, 600)},
        {"--rest-compression", real(options.restCompression, 1, 1000)},
        {"--commands", integer(options.commands, 1, 100000)},
        {"--command-rate", real(options.commandsPerSecond, 0.1, 1000)},
        {"--list-calls", integer(options.listCalls, 1, 10000)},
        {"--console-seconds", integer(options.consoleSeconds, 1, 600)},
        {"--service",
         [&options](std::string_view text) {
             options.service = text;
             // An empty name is refused, because an empty service already means this build's own
             // program.
             return !text.empty();
         }},
        {"--cafe-pcs", integer(options.cafePcs, 1, kMaxPcs)},
        {"--consoles", integer(options.consoles, 1, 2)},
        {"--cafe-seconds", integer(options.cafeSeconds, 1, 3600)},
        {"--cafe-compression", real(options.cafeCompression, 1, 3600)},
    };
    // The smoke sizes first, so that other options can change them.
    for (int i = 1; i < argc; ++i)
        if (std::string_view(argv[i]) == "--smoke")
            MakeSmoke(options);
    // Options apply from left to right, so a repeated one takes its last value. "--cafe-pcs=8
    // --smoke" still gives 8 PCs, since the smoke sizes are already in place.
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--smoke")
            continue;
        const size_t equals = argument.find('=');
        const auto setter = setters.find(argument.substr(0, equals));
        // The setter runs only when there is an equals sign and a known name; its own false covers
        // a malformed or out-of-range value.
        if (equals == std::string_view::npos || setter == setters.end() ||
            !setter->second(argument.substr(equals + 1))) {
            Print("bad option " + std::string(argument) + "\n" + kUsage);
            return std::nullopt;
        }
    }
    return options;
}
