#pragma once
// The messages the console link hands to the console's main window.
#include "billing/WindowTarget.h"

// A log line for the log area; lParam points to the wide text, valid during the call.
inline constexpr unsigned WM_LOG_TEXT = 0x404;
// wParam the PC's remote-view port (0 means 5900), lParam its IPv4 address in network order.
inline constexpr unsigned WM_VNC_READY = 0x8040;
// Posted with the name of a PC whose orders changed; the window reloads them when its order
// tab is visible.
inline constexpr unsigned WM_ORDER_UPDATE = 0x408;

// The console's main window.
class ConsoleWindowTarget : public WindowTarget {};
