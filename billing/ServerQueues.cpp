/*
 * Holds the texts that one request leaves for another connection to pick up, with a bound on the
 * command and log lists. A producer appends under lock_ and wakes the sleeping waiters; a reader
 * first waits, then takes the whole list in one exchange. CommandsOf and the methods ending in
 * Locked expect the caller to hold lock_ already, since std::mutex cannot be locked twice by one
 * thread.
 */
#include "billing/ServerQueues.h"

#include <arpa/inet.h>

#include <algorithm>
#include <iterator>
#include <utility>

#include "platform/TextCodec.h"
#include "records/RecordLine.h"

namespace {

// Gives a view into the caller's text, so that text must outlive it. Breaks inside the text stay:
// "\r\na\nb\r\n" becomes "a\nb".
std::wstring_view TrimLineEnds(std::wstring_view text)
{
    const auto isLineEnd = [](wchar_t c) { return c == L'\r' || c == L'\n'; };
    while (!text.empty() && isLineEnd(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isLineEnd(text.back()))
        text.remove_suffix(1);
    return text;
}

// With the lock held: unless the condition holds or the run has ended, the waiter sleeps in the
// list without the lock. The lock is held again afterwards; the condition's value.
template <typename Condition>
bool SleepUnless(std::unique_lock<std::mutex>& lock, std::vector<const ChannelWaiter*>& waiters,
                 const ChannelWaiter& waiter, std::chrono::milliseconds limit,
                 const std::atomic<bool>& running, Condition ready)
{
    // After the run has ended the waiter does not sleep, but texts that already wait are still
    // reported.
    if (!running.load() || ready())
        return ready();
    // The waiter enters the list before the lock is released, so a producer that gets the lock in
    // between finds it and wakes it.
    waiters.push_back(&waiter);
    lock.unlock();
    waiter.Wait(limit);
    lock.lock();
    // The list holds a bare pointer to the caller's waiter, which must be gone before this call
    // returns. The condition is then tested afresh, because a wake or a timeout alone does not say
    // that a text waits.
    std::erase(waiters, &waiter);
    return ready();
}

// inet_pton gives network order, the same form as the keys of the command map.
std::optional<in_addr_t> ParseAddress(const std::wstring& dotted)
{
    in_addr address{};
    if (inet_pton(AF_INET, platform::ToUtf8(dotted).c_str(), &address) != 1)
        return std::nullopt;
    return address.s_addr;
}

} // namespace

// The views point at string literals, so they stay valid without the lock. The kind is looked at
// for the power command alone.
std::optional<std::wstring_view> ServerCommandText(int kind, int commandId)
{
    switch (commandId) {
    case ID_SERVER_POWER:
        switch (kind) {
        case kPowerShutdown:
            return L"shutdown";
        case kPowerReboot:
            return L"reboot";
        case kPowerLogoff:
            return L"logoff";
        case kPowerSleep:
            return L"sleep";
        default:
            return std::nullopt;
        }
    case ID_SERVER_VNC_STOP:
        return L"vnc stop";
    case ID_SERVER_LOCKUI:
        return L"lockui";
    case ID_SERVER_SYSTEMINFO:
        return L"systeminfo";
    case ID_SERVER_VNC_START:
        return L"vnc start admin";
    case ID_SERVER_VNC_MONITOR:
        return L"vnc monitor admin";
    case ID_SERVER_EXITCLIENT:
        return L"exitclient";
    case ID_SERVER_UPDATECLIENT:
        return L"updateclient";
    case ID_SERVER_PROCESSINFO:
        return L"processinfo";
    default:
        return std::nullopt;
    }
}

ServerQueues::CommandList* ServerQueues::CommandsOf(in_addr_t address)
{
    // A known address gets its list even when the table is full, and before the sweep below could
    // remove it while empty.
    if (const auto found = commands_.find(address); found != commands_.end())
        return &found->second;
    // Taken lists stay in the map as empty entries. They are swept only when the 4096th place is
    // used; if every list still holds commands, the new address is refused.
    if (commands_.size() >= kQueuedAddressLimit)
        std::erase_if(commands_, [](const auto& entry) { return entry.second.empty(); });
    if (commands_.size() >= kQueuedAddressLimit)
        return nullptr;
    return &commands_[address];
}

// The caller chooses the limit: with 20 texts waiting, QueueServerCmd (11) is refused while a push
// (64) still goes in.
bool ServerQueues::AppendLocked(in_addr_t address, std::wstring_view command, size_t limit)
{
    CommandList* list = CommandsOf(address);
    if (list == nullptr || list->size() >= limit)
        return false;
    // A command is one pushed line: no text inside it may end that line.
    list->push_back(CleanRecordText(command));
    // Waiters are only woken here; each takes itself off the list once it has the lock again.
    if (const auto waiters = commandWaiters_.find(address); waiters != commandWaiters_.end())
        for (const ChannelWaiter* waiter : waiters->second)
            waiter->Wake();
    return true;
}

int ServerQueues::QueueServerCmd(in_addr_t address, int kind, int commandId)
{
    const std::lock_guard lock(lock_);
    // A full list is reported before the id is looked up, so even an id that queues nothing gives
    // 0 then.
    const auto found = commands_.find(address);
    if (found != commands_.end() && found->second.size() >= kQueuedCommandLimit)
        return 0;
    const std::optional<std::wstring_view> text = ServerCommandText(kind, commandId);
    if (!text)
        return 1;
    return AppendLocked(address, *text, kQueuedCommandLimit) ? 1 : 0;
}

bool ServerQueues::AppendServerCmd(in_addr_t address, std::wstring_view command)
{
    const std::lock_guard lock(lock_);
    return AppendLocked(address, command, kPushedCommandLimit);
}

void ServerQueues::ResetServerCmds(in_addr_t address, const std::vector<std::wstring>& first)
{
    const std::lock_guard lock(lock_);
    // Clearing and refilling happen under one lock, so no other push can slip in ahead of the
    // first commands. Beyond 64 of them the rest are dropped.
    if (CommandList* list = CommandsOf(address))
        list->clear();
    for (const std::wstring& command : first)
        (void)AppendLocked(address, command, kPushedCommandLimit);
}

std::vector<std::wstring> ServerQueues::TakeServerCmds(in_addr_t address)
{
    const std::lock_guard lock(lock_);
    const auto found = commands_.find(address);
    if (found == commands_.end())
        return {};
    // The exchange empties the list but keeps its entry, so the address holds its place in the
    // table until a sweep.
    return std::exchange(found->second, {});
}

bool ServerQueues::WaitForServerCmds(in_addr_t address, const ChannelWaiter& waiter,
                                     std::chrono::milliseconds limit, const std::atomic<bool>& running)
{
    std::unique_lock lock(lock_);
    const auto waiting = [&] {
        const auto found = commands_.find(address);
        return found != commands_.end() && !found->second.empty();
    };
    // A std::map iterator stays valid while others insert or erase entries, so it can be used
    // after the sleep. The entry itself cannot vanish meanwhile, since it is erased only when its
    // waiter list is empty.
    const auto waiters = commandWaiters_.try_emplace(address).first;
    const bool result = SleepUnless(lock, waiters->second, waiter, limit, running, waiting);
    if (waiters->second.empty())
        commandWaiters_.erase(waiters);
    return result;
}

int ServerQueues::QueueLogInfo(std::wstring_view line)
{
    const std::lock_guard lock(lock_);
    // The newest line is the one refused; the eleven already waiting are kept.
    if (logLines_.size() >= kLogLineLimit)
        return 0;
    logLines_.push_back(CleanRecordText(TrimLineEnds(line)));
    WakeLogWaitersLocked();
    return 1;
}

std::vector<std::wstring> ServerQueues::TakeLogLines()
{
    const std::lock_guard lock(lock_);
    return std::exchange(logLines_, {});
}

bool ServerQueues::WaitForLogLines(const std::wstring& address, const ChannelWaiter& waiter,
                                   std::chrono::milliseconds limit, const std::atomic<bool>& running)
{
    std::unique_lock lock(lock_);
    // Both halves of the condition have a producer that wakes: QueueLogInfo for the lines,
    // AddConsole for the login.
    return SleepUnless(lock, logWaiters_, waiter, limit, running,
                       [&] { return !logLines_.empty() && IsConsoleLocked(address); });
}

void ServerQueues::WakeLogWaitersLocked() const
{
    for (const ChannelWaiter* waiter : logWaiters_)
        waiter->Wake();
}

void ServerQueues::WakeWaiters()
{
    const std::lock_guard lock(lock_);
    // Both kinds of waiter are woken. One whose condition does not hold returns false, and its
    // caller then decides whether to wait again.
    for (const auto& [address, waiters] : commandWaiters_)
        for (const ChannelWaiter* waiter : waiters)
            waiter->Wake();
    WakeLogWaitersLocked();
}

void ServerQueues::AddConsole(const std::wstring& address)
{
    const std::lock_guard lock(lock_);
    // An address is listed once however often it is added, so one RemoveConsole takes it off and
    // AppendToConsoles pushes to it once.
    if (std::find(consoles_.begin(), consoles_.end(), address) == consoles_.end())
        consoles_.push_back(address);
    WakeLogWaitersLocked();
}

void ServerQueues::RemoveConsole(const std::wstring& address)
{
    const std::lock_guard lock(lock_);
    std::erase(consoles_, address);
}

bool ServerQueues::IsConsole(const std::wstring& address) const
{
    const std::lock_guard lock(lock_);
    return IsConsoleLocked(address);
}

bool ServerQueues::IsConsoleLocked(const std::wstring& address) const
{
    return std::find(consoles_.begin(), consoles_.end(), address) != consoles_.end();
}

void ServerQueues::AppendToConsoles(std::wstring_view command)
{
    const std::lock_guard lock(lock_);
    for (const std::wstring& console : consoles_) {
        // Consoles are kept as text while commands are keyed by number; an entry that is no IPv4
        // address is passed over.
        if (const std::optional<in_addr_t> address = ParseAddress(console))
            (void)AppendLocked(*address, command, kPushedCommandLimit);
    }
}

bool ServerQueues::OpenChannel(in_addr_t address, ChannelKind kind)
{
    const std::lock_guard lock(lock_);
    if (openChannels_ >= kLongChannelLimit)
        return false;
    // The total covers both kinds of channel, the map counts command channels per address.
    ++openChannels_;
    if (kind == ChannelKind::Commands)
        ++commandChannels_[address];
    return true;
}

// To be called once for each OpenChannel that returned true, with the same address and kind: the
// total is unsigned and would wrap below zero.
void ServerQueues::CloseChannel(in_addr_t address, ChannelKind kind)
{
    const std::lock_guard lock(lock_);
    --openChannels_;
    if (kind == ChannelKind::Commands) {
        const auto found = commandChannels_.find(address);
        // The entry goes at zero because HasCommandChannel tests only for its presence. Two open
        // channels count 2, then 1, and the second close erases it.
        if (found != commandChannels_.end() && --found->second == 0)
            commandChannels_.erase(found);
    }
}

bool ServerQueues::HasCommandChannel(in_addr_t address) const
{
    const std::lock_guard lock(lock_);
    return commandChannels_.contains(address);
}

void ServerQueues::SetProcessList(in_addr_t address, std::wstring_view list)
{
    const std::lock_guard lock(lock_);
    const auto found = processLists_.find(address);
    std::wstring text = CleanRecordText(TrimLineEnds(list));
    // A known PC's list is replaced even when the table is full; a new PC's list is then dropped.
    if (found != processLists_.end())
        found->second = std::move(text);
    else if (processLists_.size() < kQueuedAddressLimit)
        processLists_.emplace(address, std::move(text));
}

std::wstring ServerQueues::GetProcessList(in_addr_t address) const
{
    const std::lock_guard lock(lock_);
    const auto found = processLists_.find(address);
    return found == processLists_.end() ? std::wstring() : found->second;
}
