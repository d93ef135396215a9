#pragma once
// The launcher's command line: "-product=<name>" and "-version=<text>" (any first character,
// the key without regard to case); other arguments are ignored.
#include <string>
#include <vector>

struct LauncherArguments {
    std::wstring product;
    std::wstring version;
};

// The arguments after the program's own name.
[[nodiscard]] LauncherArguments ParseLauncherArguments(const std::vector<std::wstring>& arguments);
