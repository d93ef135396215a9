#pragma once
// What the billing service's requests share, under one lock: the commands waiting for each
// PC's command channel, the log lines waiting for the consoles, the consoles whose operator is
// logged in and each PC's latest process list. The lock is held for the container operations
// only, never while a socket is used.
#include <netinet/in.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "billing/ChannelWaiter.h"
#include "framework/WorkerPool.h"

// The command ids of QueueServerCmd.
inline constexpr int ID_SERVER_POWER = 32833;
inline constexpr int ID_SERVER_VNC_STOP = 32836;
inline constexpr int ID_SERVER_LOCKUI = 32855;
inline constexpr int ID_SERVER_SYSTEMINFO = 32877;
inline constexpr int ID_SERVER_VNC_START = 32969;
inline constexpr int ID_SERVER_VNC_MONITOR = 32970;
inline constexpr int ID_SERVER_EXITCLIENT = 32971;
inline constexpr int ID_SERVER_UPDATECLIENT = 32972;
inline constexpr int ID_SERVER_PROCESSINFO = 32974;

// Power kinds of ID_SERVER_POWER.
inline constexpr int kPowerLogoff = 0;
inline constexpr int kPowerShutdown = 1;
inline constexpr int kPowerReboot = 2;
inline constexpr int kPowerSleep = -1;

// QueueServerCmd and the log refuse a text when this many already wait.
inline constexpr size_t kQueuedCommandLimit = 11;
inline constexpr size_t kLogLineLimit = 11;
// The pushes without that limit (channel start, forwards, retries) stop here, so that no
// peer can grow a list without bound.
inline constexpr size_t kPushedCommandLimit = 64;
// At most this many addresses hold a command list or a process list (above the number of
// channels the worker pool can serve at once).
inline constexpr size_t kQueuedAddressLimit = 4096;

// The long-lived channels ("getservercmd", "getlog") hold a worker each while they are open: at
// most this many at once, so that the short requests always find workers.
inline constexpr size_t kShortRequestSlots = 256;
inline constexpr size_t kLongChannelLimit = kWorkerSlotCount - kShortRequestSlots;

enum class ChannelKind { Commands, Log };

// The text a command id (and, for the power command, its kind) queues; none for the others.
[[nodiscard]] std::optional<std::wstring_view> ServerCommandText(int kind, int commandId);

class ServerQueues {
public:
    // Queues the command's text for the PC (IPv4, network order): 0 when kQueuedCommandLimit
    // texts already wait or no room is left for a new address, else 1 (also when the id and
    // kind queue nothing).
    [[nodiscard]] int QueueServerCmd(in_addr_t address, int kind, int commandId);
    // A push outside that limit; false when kPushedCommandLimit texts wait or no room is left.
    bool AppendServerCmd(in_addr_t address, std::wstring_view command);
    // The PC's channel opens: the waiting commands are dropped and the given ones wait first.
    void ResetServerCmds(in_addr_t address, const std::vector<std::wstring>& first);
    // Every command waiting for the PC, in order; its list is left empty.
    [[nodiscard]] std::vector<std::wstring> TakeServerCmds(in_addr_t address);
    // The waiter sleeps until a command waits for the PC, the running flag is cleared (and
    // WakeWaiters called), its peer closes or the time has passed; true when a command waits.
    bool WaitForServerCmds(in_addr_t address, const ChannelWaiter& waiter, std::chrono::milliseconds limit,
                           const std::atomic<bool>& running);

    // Adds the line, CR and LF trimmed at its ends: 0 when kLogLineLimit lines wait (the line
    // is dropped), else 1.
    [[nodiscard]] int QueueLogInfo(std::wstring_view line);
    // Every waiting log line, in order; none wait afterwards.
    [[nodiscard]] std::vector<std::wstring> TakeLogLines();
    // The waiter sleeps until log lines wait and the address is a console's, the running flag
    // is cleared (and WakeWaiters called), its peer closes or the time has passed; true when
    // that console may take lines.
    bool WaitForLogLines(const std::wstring& address, const ChannelWaiter& waiter,
                         std::chrono::milliseconds limit, const std::atomic<bool>& running);

    // Makes every wait look at its running flag now (call it after clearing the flag).
    void WakeWaiters();

    // The consoles whose operator is logged in, by dotted address.
    void AddConsole(const std::wstring& address);
    void RemoveConsole(const std::wstring& address);
    [[nodiscard]] bool IsConsole(const std::wstring& address) const;
    // Pushes the command to every console in the list (AppendServerCmd's limit applies).
    void AppendToConsoles(std::wstring_view command);

    // A long-lived channel of the address opens: false, and nothing counted, when
    // kLongChannelLimit channels are open.
    [[nodiscard]] bool OpenChannel(in_addr_t address, ChannelKind kind);
    void CloseChannel(in_addr_t address, ChannelKind kind);
    // Whether a command channel of the address is open.
    [[nodiscard]] bool HasCommandChannel(in_addr_t address) const;

    // The latest process list the PC reported (CR and LF trimmed at its ends); empty until it has.
    void SetProcessList(in_addr_t address, std::wstring_view list);
    [[nodiscard]] std::wstring GetProcessList(in_addr_t address) const;

private:
    using CommandList = std::vector<std::wstring>;
    // The address's list, made when there is room; null when the address table is full.
    CommandList* CommandsOf(in_addr_t address);
    bool AppendLocked(in_addr_t address, std::wstring_view command, size_t limit);
    [[nodiscard]] bool IsConsoleLocked(const std::wstring& address) const;
    void WakeLogWaitersLocked() const;

    using Waiters = std::vector<const ChannelWaiter*>;

    mutable std::mutex lock_;
    std::map<in_addr_t, CommandList> commands_;
    // The channels waiting for one address's commands; the entry goes with its last waiter.
    std::map<in_addr_t, Waiters> commandWaiters_;
    Waiters logWaiters_;
    std::vector<std::wstring> logLines_;
    std::vector<std::wstring> consoles_;
    std::map<in_addr_t, std::wstring> processLists_;
    std::map<in_addr_t, int> commandChannels_;
    size_t openChannels_ = 0;
};
