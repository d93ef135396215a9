#pragma once
// The café's action on this PC after a checkout and after a pushed lock (the "aftercheckout"
// setting), through the platform's power, session and window interfaces.

inline constexpr int kAfterCheckoutLogOff = 1;
inline constexpr int kAfterCheckoutReboot = 2;
inline constexpr int kAfterCheckoutShutdown = 3;
inline constexpr int kAfterCheckoutClosePrograms = 4;

// 1 logs off the active session, 2 reboots and 3 powers off without waiting for the session's
// programs, 4 closes the session user's programs; other values do nothing.
void RunAfterCheckoutAction(int action);
