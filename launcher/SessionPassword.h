#pragma once
// The password of a remote-assistance session: six decimal digits, leading zeros kept, drawn
// uniformly from the kernel's random source.
#include <string>

[[nodiscard]] std::wstring MakeSessionPassword();
