/*
 * Holds the one registered channel in an atomic pointer; release and acquire make the channel's
 * earlier initialization visible to threads that load it.
 */
#include "records/RemoteChannel.h"

#include <atomic>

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
