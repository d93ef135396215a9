/*
 * Checks that the machine's own address list has no loopback entries and that the shared address
 * source can be swapped for a fixed one within a scope.
 */
#include "platform/LocalAddresses.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>

namespace {

TEST(LocalAddresses, InterfaceAddressesLeaveLoopbackOut)
{
    for (const in_addr_t address : platform::InterfaceAddresses().Ipv4Addresses())
        EXPECT_NE(ntohl(address) >> 24, 127u);
}

TEST(LocalAddresses, TheSourceCanBeReplacedAndIsPutBack)
{
    const std::shared_ptr<platform::AddressSource> original = platform::LocalAddressSource().get();
    {
        const platform::ScopedReplacement<platform::AddressSource> fake(
            platform::LocalAddressSource(),
            std::make_shared<platform::FixedAddresses>(std::vector<in_addr_t>{inet_addr("10.0.0.5")}));
        EXPECT_EQ(platform::LocalAddressSource().get()->Ipv4Addresses(), std::vector<in_addr_t>{inet_addr("10.0.0.5")});
    }
    // Compares pointers: the very same source object must be back.
    EXPECT_EQ(platform::LocalAddressSource().get(), original);
}

} // namespace
