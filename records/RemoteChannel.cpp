#include "records/RemoteChannel.h"

#include <atomic>

#include "records/MemberGroups.h"

namespace {

std::atomic<RemoteChannel*> g_channel{nullptr};

} // namespace

void SetRemoteChannel(RemoteChannel* channel)
{
    g_channel.store(channel, std::memory_order_release);
}

RemoteChannel* GetRemoteChannel()
{
    return g_channel.load(std::memory_order_acquire);
}

bool RemoteOperatorIsAdmin()
{
    const RemoteChannel* channel = GetRemoteChannel();
    return channel && IsAdminGroup(channel->OperatorGroup());
}
