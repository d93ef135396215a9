#pragma once
// A process-wide implementation of an interface that tests (and special modes) can replace:
// the real one by default, a fake while a ScopedReplacement lives.
#include <memory>
#include <mutex>
#include <utility>

namespace platform {

template <typename Interface>
class CurrentInstance {
public:
    explicit CurrentInstance(std::shared_ptr<Interface> initial) : current_(std::move(initial)) {}

    std::shared_ptr<Interface> get() const
    {
        std::lock_guard lock(mutex_);
        return current_;
    }
    // Installs the next implementation and hands back the one it replaces.
    std::shared_ptr<Interface> replace(std::shared_ptr<Interface> next)
    {
        std::lock_guard lock(mutex_);
        std::swap(current_, next);
        return next;
    }

private:
    mutable std::mutex mutex_;
    std::shared_ptr<Interface> current_;
};

// Installs an implementation for the lifetime of the object and puts the previous one back.
template <typename Interface>
class ScopedReplacement {
public:
    ScopedReplacement(CurrentInstance<Interface>& slot, std::shared_ptr<Interface> next)
        : slot_(slot), previous_(slot.replace(std::move(next)))
    {
    }
    ScopedReplacement(const ScopedReplacement&) = delete;
    ScopedReplacement& operator=(const ScopedReplacement&) = delete;
    ~ScopedReplacement() { slot_.replace(std::move(previous_)); }

private:
    CurrentInstance<Interface>& slot_;
    std::shared_ptr<Interface> previous_;
};

} // namespace platform
