#pragma once
// The messages the server connection hands to the client's windows.

// To the lock screen: release the restrictions and end the lock screen (the main window
// closes the login dialog with it).
inline constexpr unsigned WM_CLOSE_LOCK_SCREEN = 0x464;
// To the main window: show the lock screen.
inline constexpr unsigned WM_CLIENT_LOCK = 0x465;
// To the main window: close the login dialog and the lock screen (from the service part).
inline constexpr unsigned WM_CLIENT_UNLOCK = 0x466;
// To the main window: end the program.
inline constexpr unsigned WM_CLIENT_EXIT = 0x467;
