/*
 * Turns the kernel's netlink notices about IPv4 addresses into a plain answer: changed, quiet or
 * failed. Subscribing binds a socket to the address group and hands it to a subscription object,
 * whose wait polls the socket and then empties its queue, so a burst becomes one answer. The
 * messages are never parsed, so a caller learns that something changed but not what.
 */
#include "billing/AddressWatcher.h"

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <poll.h>
#include <sys/socket.h>

#include <array>
#include <cerrno>

#include "platform/LastError.h"
#include "platform/UniqueFd.h"

namespace {

// A burst of messages (many addresses at once) is read in one wait, up to this many reads.
constexpr int kMaxReadsPerWait = 64;

class NetlinkSubscription final : public AddressChangeSubscription {
public:
    explicit NetlinkSubscription(platform::UniqueFd socket) : socket_(std::move(socket)) {}

    AddressChange Wait(std::chrono::milliseconds timeout) override
    {
        pollfd entry{socket_.get(), POLLIN, 0};
        const int ready = ::poll(&entry, 1, static_cast<int>(timeout.count()));
        if (ready < 0) {
            // A signal ends the wait early, so Quiet does not prove that the full time-out has
            // passed.
            if (errno == EINTR)
                return AddressChange::Quiet;
            platform::SetLastErrorFromErrno();
            return AddressChange::Failed;
        }
        if (ready == 0)
            return AddressChange::Quiet;
        return Drain();
    }

private:
    // Every message of the group is an address change; only the kernel's count.
    AddressChange Drain()
    {
        bool changed = false;
        // A message longer than this is cut off, which does no harm because only its arrival and
        // sender matter.
        std::array<char, 8192> buffer{};
        // The bound keeps a steady stream from holding the caller here. Whatever is left stays
        // queued and makes the next poll return at once.
        for (int i = 0; i < kMaxReadsPerWait; ++i) {
            sockaddr_nl sender{};
            socklen_t senderLength = sizeof sender;
            const ssize_t size = ::recvfrom(socket_.get(), buffer.data(), buffer.size(), MSG_DONTWAIT,
                                            reinterpret_cast<sockaddr*>(&sender), &senderLength);
            if (size < 0) {
                if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)
                    break;
                // Messages were lost: something changed.
                if (errno == ENOBUFS) {
                    changed = true;
                    continue;
                }
                // A real error wins over changes already seen in this pass: the result is Failed,
                // not Changed.
                platform::SetLastErrorFromErrno();
                return AddressChange::Failed;
            }
            // Port id 0 marks the kernel as sender; messages from other processes are read and
            // ignored.
            if (size > 0 && sender.nl_pid == 0)
                changed = true;
        }
        return changed ? AddressChange::Changed : AddressChange::Quiet;
    }

    platform::UniqueFd socket_;
};

} // namespace

std::unique_ptr<AddressChangeSubscription> NetlinkAddressChanges::Subscribe()
{
    platform::UniqueFd socket(::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE));
    if (!socket.valid()) {
        platform::SetLastErrorFromErrno();
        return nullptr;
    }
    sockaddr_nl local{};
    local.nl_family = AF_NETLINK;
    // Joining the group takes effect at the bind, so earlier changes are not reported.
    local.nl_groups = RTMGRP_IPV4_IFADDR;
    if (::bind(socket.get(), reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
        platform::SetLastErrorFromErrno();
        return nullptr;
    }
    return std::make_unique<NetlinkSubscription>(std::move(socket));
}
