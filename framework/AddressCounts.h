#pragma once
// The open connections of each source address, held to a limit, so that no one peer (one PC,
// or a stranger with many connections) takes every connection the service can serve.
#include <netinet/in.h>

#include <chrono>
#include <mutex>
#include <unordered_map>

class AddressCounts {
public:
    // 0: no limit.
    explicit AddressCounts(int limit = 0) : limit_(limit) {}

    void SetLimit(int limit);
    // Counts a new connection of the address; false, and nothing counted, when the address
    // holds the limit already (logged at most every few seconds).
    [[nodiscard]] bool Admit(const in_addr& address);
    // One connection of the address has ended.
    void Release(const in_addr& address);
    [[nodiscard]] int Count(const in_addr& address) const;

private:
    mutable std::mutex lock_;
    int limit_;
    std::unordered_map<in_addr_t, int> open_;
    std::chrono::steady_clock::time_point lastRefusalLog_{};
};
