#pragma once
// Firewall entries for the program's own executables. Linux firewalls filter by port, not by
// program: there is no list of authorised applications, so nothing here changes the firewall.
// The functions keep their log lines (every program counts as authorised) and succeed.
#include <string>

// Logs the entry's state for the profile and returns 0. An empty path means this program's
// own executable; the entry's name is the path's file name without extension.
int SetFirewallException(const std::wstring& imagePath, bool enable, int profileType);
// SetFirewallException for the profiles 1, 2 and 0 in this order; the last result.
int SetFirewallExceptionAll(bool enable, const std::wstring& imagePath);
