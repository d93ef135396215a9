#pragma once
// The café PC's program as its main runs it: the service part's link, its PC control and the
// control channel wired together, then the mode of the command line.
#include <functional>
#include <string>

class PackageKey;

struct ClientProgramParts {
    // The desktop part: its start for the command line (true when its windows run) and its
    // message loop (the exit code). Empty in a program without windows.
    std::function<bool(const std::wstring& commandLine)> startDesktop;
    std::function<int()> runDesktop;
    // The key pushed setups and copies on other drives are checked with (null: the
    // publisher's key built into the program).
    const PackageKey* key = nullptr;
};

// The process's exit code.
int RunClientProgram(int argc, char** argv, const ClientProgramParts& parts);
