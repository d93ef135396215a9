#pragma once
// The console's window messages, the one place that fixes their values: those the console link
// hands to the main window, and those the main window and its tabs send each other.
#include "billing/WindowTarget.h"

// A log line for the log area; lParam points to the wide text, valid during the call.
inline constexpr unsigned WM_LOG_TEXT = 0x404;
// The local service changed PCs or sessions: the PC tab, when shown, runs its search.
inline constexpr unsigned WM_REFRESH_PC_LIST = 0x405;
// The PC tab fills its side panel from the selected PC again.
inline constexpr unsigned WM_UPDATE_PC_ROW = 0x406;
// lParam points to "<PC name>|<member account>" (valid during the call): the store tab sells
// for them and is shown.
inline constexpr unsigned WM_SELL_FOR_MEMBER = 0x407;
// wParam the PC's remote-view port (0 means 5900), lParam its IPv4 address in network order.
inline constexpr unsigned WM_VNC_READY = 0x8040;
// Posted with the name of a PC whose orders changed; the window reloads them when its order
// tab is visible.
inline constexpr unsigned WM_ORDER_UPDATE = 0x408;

// The console's main window.
class ConsoleWindowTarget : public WindowTarget {};
