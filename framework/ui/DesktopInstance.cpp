/*
 * Reaches a program's window by its class name, also from another process: one call asks whether
 * the class is served, the others send numeric messages and turn the reply into a bool.
 */
#include "framework/ui/DesktopInstance.h"

#include "framework/Log.h"
#include "platform/ui/ClassServer.h"

std::wstring ProgramWindowClass()
{
    return GetExeBaseName();
}

bool ExitRunningDesktop(int timeoutMs)
{
    return ui::SendMessageToClass(ProgramWindowClass(), ui::WM_EXIT_APP, 0, 0, timeoutMs).has_value();
}

bool CClassWindowLink::Exists(const std::wstring& windowClass)
{
    return ui::IsClassServed(windowClass);
}

bool CClassWindowLink::AppendMenuItem(const std::wstring& windowClass, unsigned command, const std::wstring&)
{
    return ui::SendMessageToClass(windowClass, WM_APPEND_MENU_ITEM, command, 0) == 1;
}
