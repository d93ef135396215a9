/*
 * Times one command from Mark to its arrival, matched by PC address. Mark belongs before the
 * request is sent, or a quick push could arrive first and count as unexpected.
 */
#include "cafe/CommandDelivery.h"

bool CommandDelivery::Mark(const std::string& address)
{
    const std::lock_guard lock(mutex_);
    // A second Mark leaves the first start time untouched and returns false.
    return waiting_.emplace(address, Clock::now()).second;
}

void CommandDelivery::Unmark(const std::string& address)
{
    const std::lock_guard lock(mutex_);
    waiting_.erase(address);
}

void CommandDelivery::Observe(const std::string& address, const std::string& command, Clock::time_point arrived)
{
    // Needs no lock, because command_ is const.
    if (command != command_)
        return;
    const std::lock_guard lock(mutex_);
    const auto found = waiting_.find(address);
    if (found == waiting_.end()) {
        ++unexpected_;
        return;
    }
    delaysMs_.push_back(std::chrono::duration<double, std::milli>(arrived - found->second).count());
    // Once erased, a repeated arrival counts as unexpected.
    waiting_.erase(found);
}

size_t CommandDelivery::Waiting() const
{
    const std::lock_guard lock(mutex_);
    return waiting_.size();
}

std::vector<double> CommandDelivery::DelaysMs() const
{
    const std::lock_guard lock(mutex_);
    return delaysMs_;
}

long CommandDelivery::Unexpected() const
{
    const std::lock_guard lock(mutex_);
    return unexpected_;
}
