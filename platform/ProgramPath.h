#pragma once
// Where the running program lives: its folder, its name and its local settings file.
#include <string>

namespace platform {

// The full path of the running executable (/proc/self/exe).
std::wstring ExecutablePath();
// Tests may run the code as if from another program folder or under another program name;
// an empty path goes back to the real one.
void OverrideExecutablePath(const std::wstring& path);

} // namespace platform
