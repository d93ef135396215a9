#pragma once
// The desktop instance of a program as other processes of the same user reach it: its main
// window is found by the program's window class (the program's name), and "-uninstall" asks it
// to exit with WM_EXIT_APP.
#include <string>

#include "framework/Updater.h"

// Another process asks the main window to add the command (wParam) to the end of its menu bar;
// the window knows the command's text. 1 when the window has the item afterwards.
inline constexpr unsigned WM_APPEND_MENU_ITEM = 2024;

// The window class of the program's main window: the program's name.
std::wstring ProgramWindowClass();

// Sends WM_EXIT_APP to the running desktop instance's main window; true when one took it.
// Works without a window application (the command-line modes).
bool ExitRunningDesktop(int timeoutMs = 2000);

// The updater's way to the product's main window in the product's own process: through the
// window registry. Only numbers cross processes, so the window gives the item its own text.
class CClassWindowLink final : public ProductWindowLink {
public:
    bool Exists(const std::wstring& windowClass) override;
    bool AppendMenuItem(const std::wstring& windowClass, unsigned command, const std::wstring& text) override;
};
