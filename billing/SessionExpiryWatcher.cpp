#include "billing/ServiceServer.h"

int CServiceServer::WatchSessionExpiry(const WorkerTaskInfo& /*task*/)
{
    // No pass is run yet: the job ends at once.
    return 1;
}
