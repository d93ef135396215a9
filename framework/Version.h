#pragma once
// The programs' version as they print it.
#include <string>

// "<program> <version> (built <date>)".
[[nodiscard]] std::wstring ProgramVersionText();
