#include "client/ControlChannelWindow.h"

#include "client/ClientWindowMessages.h"
#include "framework/ServiceControl.h"

bool ControlChannelWindow::SendMessage(unsigned message, uintptr_t wParam, intptr_t lParam)
{
    return control_.BroadcastToGui(nullptr, 0, message, static_cast<uint32_t>(wParam),
                                   static_cast<uint32_t>(lParam));
}

bool ControlChannelWindow::PostMessage(unsigned message, uintptr_t wParam, std::wstring)
{
    // The lock screen is the desktop part's: the main window there closes it (and the login
    // dialog) on WM_CLIENT_UNLOCK.
    const unsigned event = message == WM_CLOSE_LOCK_SCREEN ? WM_CLIENT_UNLOCK : message;
    return control_.PostEvent(event, static_cast<uint32_t>(wParam), 0);
}
