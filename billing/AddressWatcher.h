#pragma once
// Notice of changes to this machine's IPv4 addresses, so that the discovery sockets follow them.
// The source is an interface: the kernel's routing messages in the program, a fake in tests.
#include <chrono>
#include <memory>

enum class AddressChange { Changed, Quiet, Failed };

class AddressChangeSubscription {
public:
    virtual ~AddressChangeSubscription() = default;
    // Waits up to the time-out for the next change: Changed, Quiet (time-out) or Failed (the
    // subscription is broken; last error set).
    [[nodiscard]] virtual AddressChange Wait(std::chrono::milliseconds timeout) = 0;
};

class AddressChangeSource {
public:
    virtual ~AddressChangeSource() = default;
    // A subscription to the changes from now on; null when none can be had (last error set).
    [[nodiscard]] virtual std::unique_ptr<AddressChangeSubscription> Subscribe() = 0;
};

// The kernel's IPv4 address messages (rtnetlink, group RTMGRP_IPV4_IFADDR).
class NetlinkAddressChanges final : public AddressChangeSource {
public:
    [[nodiscard]] std::unique_ptr<AddressChangeSubscription> Subscribe() override;
};
