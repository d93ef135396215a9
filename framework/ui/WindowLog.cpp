/*
 * Hands each message line of the window layer to WriteLogText.
 */
#include "framework/ui/WindowLog.h"

#include "framework/Log.h"
#include "platform/ui/MessageBox.h"

void ConnectWindowLog()
{
    ui::SetMessageLog([](const std::wstring& line) { WriteLogText(line); });
}
