#include "billing/ServerQueues.h"

#include <arpa/inet.h>

#include <algorithm>
#include <iterator>
#include <utility>

#include "platform/TextCodec.h"
#include "records/RecordLine.h"

namespace {

std::wstring_view TrimLineEnds(std::wstring_view text)
{
    const auto isLineEnd = [](wchar_t c) { return c == L'\r' || c == L'\n'; };
    while (!text.empty() && isLineEnd(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isLineEnd(text.back()))
        text.remove_suffix(1);
    return text;
}

std::optional<in_addr_t> ParseAddress(const std::wstring& dotted)
{
    in_addr address{};
    if (inet_pton(AF_INET, platform::ToUtf8(dotted).c_str(), &address) != 1)
        return std::nullopt;
    return address.s_addr;
}

} // namespace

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
    if (const auto found = m_commands.find(address); found != m_commands.end())
        return &found->second;
    if (m_commands.size() >= kQueuedAddressLimit)
        std::erase_if(m_commands, [](const auto& entry) { return entry.second.empty(); });
    if (m_commands.size() >= kQueuedAddressLimit)
        return nullptr;
    return &m_commands[address];
}

bool ServerQueues::AppendLocked(in_addr_t address, std::wstring_view command, size_t limit)
{
    CommandList* list = CommandsOf(address);
    if (list == nullptr || list->size() >= limit)
        return false;
    // A command is one pushed line: no text inside it may end that line.
    list->push_back(CleanRecordText(command));
    if (const auto waiters = m_commandWaiters.find(address); waiters != m_commandWaiters.end())
        waiters->second.wake.notify_all();
    return true;
}

int ServerQueues::QueueServerCmd(in_addr_t address, int kind, int commandId)
{
    const std::lock_guard lock(m_lock);
    const auto found = m_commands.find(address);
    if (found != m_commands.end() && found->second.size() >= kQueuedCommandLimit)
        return 0;
    const std::optional<std::wstring_view> text = ServerCommandText(kind, commandId);
    if (!text)
        return 1;
    return AppendLocked(address, *text, kQueuedCommandLimit) ? 1 : 0;
}

bool ServerQueues::AppendServerCmd(in_addr_t address, std::wstring_view command)
{
    const std::lock_guard lock(m_lock);
    return AppendLocked(address, command, kPushedCommandLimit);
}

void ServerQueues::ResetServerCmds(in_addr_t address, const std::vector<std::wstring>& first)
{
    const std::lock_guard lock(m_lock);
    if (CommandList* list = CommandsOf(address))
        list->clear();
    for (const std::wstring& command : first)
        (void)AppendLocked(address, command, kPushedCommandLimit);
}

std::vector<std::wstring> ServerQueues::TakeServerCmds(in_addr_t address)
{
    const std::lock_guard lock(m_lock);
    const auto found = m_commands.find(address);
    if (found == m_commands.end())
        return {};
    return std::exchange(found->second, {});
}

bool ServerQueues::WaitForServerCmds(in_addr_t address, std::chrono::milliseconds limit,
                                     const std::atomic<bool>& running)
{
    std::unique_lock lock(m_lock);
    const auto waiting = [&] {
        const auto found = m_commands.find(address);
        return found != m_commands.end() && !found->second.empty();
    };
    const auto waiters = m_commandWaiters.try_emplace(address).first;
    ++waiters->second.count;
    (void)waiters->second.wake.wait_for(lock, limit, [&] { return !running.load() || waiting(); });
    if (--waiters->second.count == 0)
        m_commandWaiters.erase(waiters);
    return waiting();
}

int ServerQueues::QueueLogInfo(std::wstring_view line)
{
    const std::lock_guard lock(m_lock);
    if (m_logLines.size() >= kLogLineLimit)
        return 0;
    m_logLines.push_back(CleanRecordText(TrimLineEnds(line)));
    m_logWake.notify_all();
    return 1;
}

std::vector<std::wstring> ServerQueues::TakeLogLines()
{
    const std::lock_guard lock(m_lock);
    return std::exchange(m_logLines, {});
}

bool ServerQueues::WaitForLogLines(const std::wstring& address, std::chrono::milliseconds limit,
                                   const std::atomic<bool>& running)
{
    std::unique_lock lock(m_lock);
    const auto ready = [&] { return !m_logLines.empty() && IsConsoleLocked(address); };
    (void)m_logWake.wait_for(lock, limit, [&] { return !running.load() || ready(); });
    return ready();
}

void ServerQueues::WakeWaiters()
{
    const std::lock_guard lock(m_lock);
    for (auto& [address, waiters] : m_commandWaiters)
        waiters.wake.notify_all();
    m_logWake.notify_all();
}

void ServerQueues::AddConsole(const std::wstring& address)
{
    const std::lock_guard lock(m_lock);
    if (std::find(m_consoles.begin(), m_consoles.end(), address) == m_consoles.end())
        m_consoles.push_back(address);
    m_logWake.notify_all();
}

void ServerQueues::RemoveConsole(const std::wstring& address)
{
    const std::lock_guard lock(m_lock);
    std::erase(m_consoles, address);
}

bool ServerQueues::IsConsole(const std::wstring& address) const
{
    const std::lock_guard lock(m_lock);
    return IsConsoleLocked(address);
}

bool ServerQueues::IsConsoleLocked(const std::wstring& address) const
{
    return std::find(m_consoles.begin(), m_consoles.end(), address) != m_consoles.end();
}

void ServerQueues::AppendToConsoles(std::wstring_view command)
{
    const std::lock_guard lock(m_lock);
    for (const std::wstring& console : m_consoles) {
        if (const std::optional<in_addr_t> address = ParseAddress(console))
            (void)AppendLocked(*address, command, kPushedCommandLimit);
    }
}

void ServerQueues::SetProcessList(in_addr_t address, std::wstring_view list)
{
    const std::lock_guard lock(m_lock);
    const auto found = m_processLists.find(address);
    std::wstring text = CleanRecordText(TrimLineEnds(list));
    if (found != m_processLists.end())
        found->second = std::move(text);
    else if (m_processLists.size() < kQueuedAddressLimit)
        m_processLists.emplace(address, std::move(text));
}

std::wstring ServerQueues::GetProcessList(in_addr_t address) const
{
    const std::lock_guard lock(m_lock);
    const auto found = m_processLists.find(address);
    return found == m_processLists.end() ? std::wstring() : found->second;
}
