#pragma once
// The café's members not in use: a PC takes one for a session, the counter for a top-up, so
// that nobody else changes a balance while its user watches it.
#include <deque>
#include <mutex>
#include <optional>

class MemberPool {
public:
    explicit MemberPool(int members)
    {
        for (int member = 0; member < members; ++member)
            m_free.push_back(member);
    }

    [[nodiscard]] std::optional<int> Take()
    {
        const std::lock_guard lock(m_mutex);
        if (m_free.empty())
            return std::nullopt;
        const int member = m_free.front();
        m_free.pop_front();
        return member;
    }
    void Return(int member)
    {
        const std::lock_guard lock(m_mutex);
        m_free.push_back(member);
    }

private:
    std::mutex m_mutex;
    std::deque<int> m_free;
};
