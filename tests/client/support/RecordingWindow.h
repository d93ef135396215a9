#pragma once
// A window for the client's link in tests: every message it was sent or posted, in order.
#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "billing/WindowTarget.h"

class RecordingWindow : public WindowTarget {
public:
    bool SendMessage(unsigned message, uintptr_t, intptr_t) override { return Add(message); }
    bool PostMessage(unsigned message, uintptr_t, std::wstring) override { return Add(message); }
    std::vector<unsigned> Messages()
    {
        const std::lock_guard lock(mutex_);
        return messages_;
    }
    size_t Count(unsigned message)
    {
        const auto all = Messages();
        return static_cast<size_t>(std::count(all.begin(), all.end(), message));
    }

private:
    bool Add(unsigned message)
    {
        const std::lock_guard lock(mutex_);
        messages_.push_back(message);
        return true;
    }
    std::mutex mutex_;
    std::vector<unsigned> messages_;
};
