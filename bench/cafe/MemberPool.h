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
            free_.push_back(member);
    }

    [[nodiscard]] std::optional<int> Take()
    {
        const std::lock_guard lock(mutex_);
        if (free_.empty())
            return std::nullopt;
        const int member = free_.front();
        free_.pop_front();
        return member;
    }
    void Return(int member)
    {
        const std::lock_guard lock(mutex_);
        free_.push_back(member);
    }

private:
    std::mutex mutex_;
    std::deque<int> free_;
};
