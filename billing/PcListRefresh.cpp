/*
 * Tells the server program's windows to reload their PC list; a failed post is ignored.
 */
#include "billing/PcListRefresh.h"

#include "framework/ServiceControl.h"

void PostPcListRefresh()
{
    (void)g_serviceControl.PostEvent(WM_REFRESH_PC_LIST, 0, 0);
}
