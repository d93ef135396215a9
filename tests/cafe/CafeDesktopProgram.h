#pragma once
// A desktop program of the café run from its program folder on a machine's display, as its
// set-up leaves it: its windows' resources in the folder, the X platform, and its home and
// runtime folder in the folder, apart from every other session's.
#include <string>
#include <vector>

#include "cafe/CafeDisplay.h"
#include "cafe/CafeProcess.h"
#include "framework/support/ServiceProgram.h"

// Copies a folder of the build into the program folder under the name (made with its parents); a
// failure is the test's.
void AddBuiltFolder(const ProgramFolder& folder, const std::string& name, const std::string& source);
// The resources folder of the program (resources/<program> of the build).
void AddResources(const ProgramFolder& folder, const std::string& program, const std::string& resources);

// The program of the folder with the arguments on the display, its output in the log file; makes
// its runtime folder.
[[nodiscard]] CafeCommand DesktopCommand(const ProgramFolder& folder, std::vector<std::string> arguments,
                                         const CafeDisplay& display, std::string logFile);
