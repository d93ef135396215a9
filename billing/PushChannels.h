#pragma once
// The long-lived channels a PC or console opens with "getservercmd" (the commands queued for
// its address) and "getlog" (the event-log lines for the consoles): the service pushes lines
// on them, reads one answer for each and acts on the answers.
#include <chrono>
#include <functional>

#include "billing/CommandHandlers.h"
#include "platform/CurrentInstance.h"

// The channels' clock and patience; tests replace it.
struct PushChannelTiming {
    // A monotonic time; the keep-alives are timed in its whole seconds.
    std::function<std::chrono::milliseconds()> now;
    // A peer that does not answer a pushed line within this time loses its channel.
    std::chrono::milliseconds answerTimeout{120000};
    // The longest wait between looks at the clock; a command or log line queued for the
    // channel, the peer's close and a stop end a wait at once.
    std::chrono::milliseconds longestWait{31000};
    // After a batch the queue is looked at again only after this pause, so that a command
    // which its answer queues again (unlockui) is not pushed back and forth in a tight loop.
    std::chrono::milliseconds batchPause{100};
};
platform::CurrentInstance<PushChannelTiming>& CurrentPushChannelTiming();

// An idle channel gets a keep-alive once this many whole seconds passed since the last one.
inline constexpr int kKeepAliveSeconds = 31;

class PushChannels : public CommandHandlerGroup {
public:
    void RegisterHandlers(CommandHandlerRegistry& registry) override;
};
