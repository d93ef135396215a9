#pragma once
// The window layer's texts that no window can show (a message box asked for before the
// application exists) go to the program's daily log.
void ConnectWindowLog();
