#pragma once
// The load tool's options: which phases run, how many peers, how long and how much faster than
// real time the café runs.
#include <optional>
#include <string>

struct LoadOptions {
    bool rates = true;
    bool rest = true;
    bool cafe = true;
    // Rates: concurrent connections, seconds per run, runs of each kind.
    int connections = 64;
    int rateSeconds = 3;
    int rateRounds = 3;
    // Rest: PCs with open channels, the measured window, the refresh period's divisor, the
    // commands queued and their rate, the calls of the PC list.
    int restPcs = 1500;
    int windowSeconds = 62; // two keep-alive periods of the channels
    double restCompression = 1;
    int commands = 400;
    double commandsPerSecond = 20;
    int listCalls = 50;
    // Seconds of console passes (by the consoles below) with the rest's PCs.
    int consoleSeconds = 40;
    // Café: PCs, consoles, seconds of real time and how many café seconds pass in one.
    int cafePcs = 200;
    int consoles = 2;
    int cafeSeconds = 60;
    double cafeCompression = 60;
    // The service program run; the one of this build when empty.
    std::string service;
};

// The options of the command line; none, with the reason printed, when one is not understood.
[[nodiscard]] std::optional<LoadOptions> ParseLoadOptions(int argc, char** argv);
