#include "cafe/CommandDelivery.h"

bool CommandDelivery::Mark(const std::string& address)
{
    const std::lock_guard lock(m_mutex);
    return m_waiting.emplace(address, Clock::now()).second;
}

void CommandDelivery::Unmark(const std::string& address)
{
    const std::lock_guard lock(m_mutex);
    m_waiting.erase(address);
}

void CommandDelivery::Observe(const std::string& address, const std::string& command, Clock::time_point arrived)
{
    if (command != m_command)
        return;
    const std::lock_guard lock(m_mutex);
    const auto found = m_waiting.find(address);
    if (found == m_waiting.end()) {
        ++m_unexpected;
        return;
    }
    m_delaysMs.push_back(std::chrono::duration<double, std::milli>(arrived - found->second).count());
    m_waiting.erase(found);
}

size_t CommandDelivery::Waiting() const
{
    const std::lock_guard lock(m_mutex);
    return m_waiting.size();
}

std::vector<double> CommandDelivery::DelaysMs() const
{
    const std::lock_guard lock(m_mutex);
    return m_delaysMs;
}

long CommandDelivery::Unexpected() const
{
    const std::lock_guard lock(m_mutex);
    return m_unexpected;
}
