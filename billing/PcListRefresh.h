#pragma once
// The server program's windows reload their PC list when a PC's row changes.

// The message the service's control channel posts to them.
inline constexpr unsigned WM_REFRESH_PC_LIST = 0x405;
void PostPcListRefresh();
