/*
 * Set replaces the list and raises a change count under one lock, then wakes the waiters; each
 * subscription keeps the count it last saw and reports Changed when the two differ. List, count,
 * mutex and condition variable live in one State held jointly by this object and its
 * subscriptions, so a subscription may outlive its creator. The notice carries no addresses: a
 * woken reader calls Ipv4Addresses for them.
 */
#pragma once
// A machine whose IPv4 addresses the test changes: the address list the discovery sockets bind
// and the change notice that makes them follow it.
#include <netinet/in.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "billing/AddressWatcher.h"
#include "platform/LocalAddresses.h"

class ChangingAddresses final : public platform::AddressSource, public AddressChangeSource {
public:
    explicit ChangingAddresses(std::vector<in_addr_t> addresses) : state_(std::make_shared<State>())
    {
        state_->addresses = std::move(addresses);
    }

    // The new list, and a change notice to every subscription.
    void Set(std::vector<in_addr_t> addresses)
    {
        {
            const std::lock_guard lock(state_->lock);
            state_->addresses = std::move(addresses);
            ++state_->changes;
        }
        state_->changed.notify_all();
    }

    std::vector<in_addr_t> Ipv4Addresses() override
    {
        const std::lock_guard lock(state_->lock);
        return state_->addresses;
    }

    std::unique_ptr<AddressChangeSubscription> Subscribe() override
    {
        const std::lock_guard lock(state_->lock);
        // Starting at the current count makes a new subscription report only later calls to Set.
        return std::make_unique<Subscription>(state_, state_->changes);
    }

private:
    struct State {
        std::mutex lock;
        std::condition_variable changed;
        std::vector<in_addr_t> addresses;
        uint64_t changes = 0;
    };

    class Subscription final : public AddressChangeSubscription {
    public:
        Subscription(std::shared_ptr<State> state, uint64_t seen) : state_(std::move(state)), seen_(seen) {}

        AddressChange Wait(std::chrono::milliseconds timeout) override
        {
            std::unique_lock lock(state_->lock);
            if (!state_->changed.wait_for(lock, timeout, [&] { return state_->changes != seen_; }))
                return AddressChange::Quiet;
            // Catching up to the latest count folds missed changes into one notice: with seen_ at
            // 1 and changes at 4, this call returns Changed and the next one waits for a fifth.
            seen_ = state_->changes;
            return AddressChange::Changed;
        }

    private:
        std::shared_ptr<State> state_;
        uint64_t seen_;
    };

    std::shared_ptr<State> state_;
};
