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
