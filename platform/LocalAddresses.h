#pragma once
// This machine's own IPv4 addresses. Taken from the network interfaces, never from resolving
// the host name (which a stock system maps to a loopback address).
#include <memory>
#include <vector>

#include <netinet/in.h>

#include "platform/CurrentInstance.h"

namespace platform {

class AddressSource {
public:
    virtual ~AddressSource() = default;
    // In network byte order, in the order the system lists its interfaces.
    virtual std::vector<in_addr_t> Ipv4Addresses() = 0;
};

// The addresses of the interfaces that are up, loopback interfaces left out.
class InterfaceAddresses final : public AddressSource {
public:
    std::vector<in_addr_t> Ipv4Addresses() override;
};

// A fixed list: for tests, and for programs that answer from the addresses they listen on.
class FixedAddresses final : public AddressSource {
public:
    explicit FixedAddresses(std::vector<in_addr_t> addresses) : addresses_(std::move(addresses)) {}
    std::vector<in_addr_t> Ipv4Addresses() override { return addresses_; }

private:
    std::vector<in_addr_t> addresses_;
};

// The source the program uses; InterfaceAddresses unless replaced.
CurrentInstance<AddressSource>& LocalAddressSource();

} // namespace platform
