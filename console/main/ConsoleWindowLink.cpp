/*
 * Queues messages for the main window from other threads. Both senders test closed_ first and
 * return false once Close was called, so a late worker posts nothing.
 */
#include "console/main/ConsoleWindowLink.h"

#include "platform/ui/Window.h"

bool ConsoleWindowLink::SendMessage(unsigned message, uintptr_t wParam, intptr_t lParam)
{
    if (closed_.load(std::memory_order_acquire))
        return false;
    // Here lParam is a text pointer, so null is refused rather than queued.
    if (message == WM_LOG_TEXT)
        return lParam != 0 &&
               ui::PostTextMessage(window_, message, wParam, reinterpret_cast<const wchar_t*>(lParam));
    return ui::PostMessage(window_, message, wParam, lParam);
}

bool ConsoleWindowLink::PostMessage(unsigned message, uintptr_t wParam, std::wstring text)
{
    return !closed_.load(std::memory_order_acquire) &&
           ui::PostTextMessage(window_, message, wParam, std::move(text));
}
