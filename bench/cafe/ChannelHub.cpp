/*
 * Plays the far end of many push channels: Open connects, sends the channel request and hands the
 * channel to one poller, whose thread then does all its reading and answering. Serve waits on
 * epoll, Read cuts the bytes into lines, and Answer replies, counts and calls the observer. A
 * channel keeps its poller for life, so its buffer and flag need no lock; the mutex guards the
 * list of channels, and the counters are atomic. Epoll holds raw pointers to the channels, so they
 * are freed only after the threads have been joined.
 */
#include "cafe/ChannelHub.h"

#include <strings.h>
#include <sys/epoll.h>
#include <sys/socket.h>

#include <array>

#include "faults/support/BillingClient.h"

namespace {

constexpr std::string_view kLinePrefix = "servercmd ";
// The service's longest line (the installer's header aside) fits; a longer one is torn.
constexpr size_t kMaxLine = 4096;
// Bounds how long an idle poller takes to notice stop_, and so how long CloseAll waits for it.
constexpr int kWaitMs = 100;
constexpr int kEventsPerWait = 64;

bool StartsWith(const std::string& text, std::string_view prefix)
{
    return text.compare(0, prefix.size(), prefix) == 0;
}

// The key=value list a PC answers to "systeminfo"; the MAC address stays empty so that no
// wake-up datagram leaves the machine for these PCs.
std::string SystemInfo(const std::string& hostname)
{
    return "hostname=" + hostname + "&netmask=255.0.0.0&gateway=127.0.0.1&dns=127.0.0.1&mac=&speed=1000\r\n";
}

// What the client program (Pc) or the console (Console) answers to a pushed command.
std::string AnswerFor(PeerRole role, const std::string& command, const std::string& hostname)
{
    if (command == "checkconnect")
        return "normal connection\r\n";
    if (command == "systeminfo")
        return SystemInfo(hostname);
    if (command == "reboot" || command == "shutdown" || command == "sleep" || command == "logoff")
        return command + " ready\r\n";
    if (command == "vnc stop")
        return "vnc stopped\r\n";
    // A console never reaches the PC answers below this block: it answers "lockui" with "cmd
    // unknown".
    if (role == PeerRole::Console) {
        if (StartsWith(command, "loginfo "))
            return "get loginfo\r\n";
        if (StartsWith(command, "orderupdate "))
            return "get orderupdate\r\n";
        if (StartsWith(command, "vnc ready "))
            return "get vnc ready\r\n";
        return "cmd unknown\r\n";
    }
    if (command == "vnc start admin" || command == "vnc monitor admin")
        return "vnc ready for admin 5900\r\n";
    if (command == "lockui")
        return "lockui 0\r\n";
    if (command == "unlockui")
        return "+OK Send CMD unlockui\r\n";
    if (command == "exitclient")
        return "+OK exitclient ready\r\n";
    if (StartsWith(command, "hidegamedisk "))
        return "+OK Hide game disk ready\r\n";
    if (command == "processinfo")
        return "1;init;root|\r\n";
    if (StartsWith(command, "endprocess "))
        return "+OK End process ready\r\n";
    return "cmd unknown\r\n";
}

} // namespace

struct ChannelHub::Channel {
    platform::Socket socket;
    std::string address;
    std::string hostname;
    PeerRole role = PeerRole::Pc;
    int epoll = -1; // of the poller that serves it
    std::string pending;
    bool registered = false;
};

ChannelHub::ChannelHub(int threads, CommandObserver observer) : observer_(std::move(observer))
{
    for (int i = 0; i < std::max(1, threads); ++i) {
        auto poller = std::make_unique<Poller>();
        poller->epoll = platform::UniqueFd(::epoll_create1(EPOLL_CLOEXEC));
        // The thread gets the poller's own address, which stays valid while pollers_ grows, and
        // the epoll descriptor is already set when it starts.
        poller->thread = std::thread([this, raw = poller.get()] { Serve(*raw); });
        pollers_.push_back(std::move(poller));
    }
}

ChannelHub::~ChannelHub()
{
    CloseAll();
}

// Setting stop_ first ends the loops and makes later calls of Open fail. An observer must not call
// this, since a hub thread would then join itself. The destructor's repeated call finds no thread
// left to join.
void ChannelHub::CloseAll()
{
    stop_ = true;
    for (const auto& poller : pollers_)
        if (poller->thread.joinable())
            poller->thread.join();
    const std::lock_guard lock(mutex_);
    channels_.clear();
}

bool ChannelHub::Open(const std::string& address, const std::string& hostname, PeerRole role,
                      std::string_view request)
{
    platform::Socket socket = ConnectFrom(address);
    if (!socket ||
        platform::SendBytes(socket.get(), request.data(), request.size()) != static_cast<ptrdiff_t>(request.size()))
        return false;
    auto channel = std::make_unique<Channel>();
    channel->socket = std::move(socket);
    channel->address = address;
    channel->hostname = hostname;
    channel->role = role;
    epoll_event event{};
    event.events = EPOLLIN | EPOLLRDHUP;
    event.data.ptr = channel.get();
    // Channels are dealt out in turn: with two pollers they go to 0, 1, 0, 1.
    const Poller& poller = *pollers_[next_++ % pollers_.size()];
    channel->epoll = poller.epoll.get();
    // Read now, because channel is empty after the move below.
    const int fd = channel->socket.get();
    {
        const std::lock_guard lock(mutex_);
        // Checked under the lock that CloseAll clears the list with, so no channel joins the list
        // after that.
        if (stop_)
            return false;
        channels_.push_back(std::move(channel));
    }
    // Bytes that arrived before this call are not missed: epoll is level-triggered here and
    // reports them at once.
    return ::epoll_ctl(poller.epoll.get(), EPOLL_CTL_ADD, fd, &event) == 0;
}

void ChannelHub::Serve(const Poller& poller)
{
    std::array<epoll_event, kEventsPerWait> events{};
    while (!stop_) {
        const int count = ::epoll_wait(poller.epoll.get(), events.data(), kEventsPerWait, kWaitMs);
        for (int i = 0; i < count && !stop_; ++i)
            Read(*static_cast<Channel*>(events[static_cast<size_t>(i)].data.ptr));
    }
}

void ChannelHub::Read(Channel& channel)
{
    char buffer[kMaxLine];
    for (;;) {
        const ptrdiff_t count = ::recv(channel.socket.get(), buffer, sizeof buffer, MSG_DONTWAIT);
        // Either nothing is left to read or a signal interrupted the call; in both cases the next
        // wait reports whatever remains.
        if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
            break;
        // If the socket stayed in epoll, every wait would report it again and lost_ would count it
        // repeatedly. The Channel object itself stays in channels_ until CloseAll.
        if (count <= 0) {
            // The channel ended: served no more.
            ::epoll_ctl(channel.epoll, EPOLL_CTL_DEL, channel.socket.get(), nullptr);
            ::shutdown(channel.socket.get(), SHUT_RDWR);
            ++lost_;
            return;
        }
        channel.pending.append(buffer, static_cast<size_t>(count));
    }
    // "servercmd checkconnect\r\n" loses its line end, then its ten-character prefix, and reaches
    // Answer as "checkconnect". A piece without a newline stays in pending until the rest arrives.
    for (size_t end; (end = channel.pending.find('\n')) != std::string::npos;) {
        std::string line = channel.pending.substr(0, end);
        channel.pending.erase(0, end + 1);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.size() < kLinePrefix.size() || ::strncasecmp(line.c_str(), kLinePrefix.data(), kLinePrefix.size()) != 0) {
            ++tornLines_;
            continue;
        }
        Answer(channel, line.substr(kLinePrefix.size()));
    }
    // Measures only the unfinished rest, which keeps a peer that sends no newline from growing the
    // buffer without end.
    if (channel.pending.size() > kMaxLine) {
        ++tornLines_;
        channel.pending.clear();
    }
}

void ChannelHub::Answer(Channel& channel, const std::string& command)
{
    // Taken before the answer is built and sent, so that an observer's delays leave out that work.
    const Clock::time_point arrived = Clock::now();
    const std::string answer = AnswerFor(channel.role, command, channel.hostname);
    (void)platform::SendBytes(channel.socket.get(), answer.data(), answer.size());
    if (command == "checkconnect")
        ++keepAlives_;
    else
        ++commands_;
    // The flag makes a PC count once, however often it is asked for its system information.
    if (command == "systeminfo" && channel.role == PeerRole::Pc && !channel.registered) {
        channel.registered = true;
        ++registered_;
    }
    if (observer_)
        observer_(channel.address, command, arrived);
}
