#pragma once
// The desktop instance of a program as other processes of the same user reach it: its main
// window is found by the program's window class (the program's name), and "-uninstall" asks it
// to exit with WM_EXIT_APP.
#include <string>

// The window class of the program's main window: the program's name.
std::wstring ProgramWindowClass();

// Sends WM_EXIT_APP to the running desktop instance's main window; true when one took it.
// Works without a window application (the command-line modes).
bool ExitRunningDesktop(int timeoutMs = 2000);
