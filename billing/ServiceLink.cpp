/*
 * Carries each request to the billing service over a connection of its own and keeps the address
 * and session values that the link's threads share. OpenRequest checks the line, connects, sends
 * and reads the first reply line; on 1 the caller reads what follows from the socket and then ends
 * with FinishRequest. Shared values are copied in and out under mutex_, so the lock is not held
 * during network calls.
 */
#include "billing/ServiceLink.h"

#include <sys/socket.h>

#include <thread>

#include "billing/LinkLines.h"
#include "billing/NetInfo.h"
#include "billing/ReplyForms.h"
#include "billing/SystemInfo.h"
#include "framework/Log.h"
#include "platform/Format.h"

namespace {

using namespace std::chrono_literals;

// The service reads request lines of up to 4093 bytes before their CR LF; a longer one would
// reach it cut short.
constexpr size_t kMaxRequestBytes = 4093;
constexpr int kSendBufferBytes = 16400;
constexpr auto kReplyTimeout = 30s;
constexpr auto kPauseStep = 50ms;

} // namespace

Deadline ReplyDeadline()
{
    // Each call starts a new 30 seconds, so the first reply line and the closing read have
    // separate limits.
    return std::chrono::steady_clock::now() + kReplyTimeout;
}

CServiceLink::CServiceLink(int discoveryPort, int serverPort)
    : discoveryPort_(discoveryPort), serverPort_(serverPort)
{
}

CServiceLink::~CServiceLink() = default;

void CServiceLink::SetServerAddress(const std::wstring& address, int port)
{
    const std::lock_guard lock(mutex_);
    serverAddress_ = address;
    serverPort_ = port;
}

void CServiceLink::GetServerAddress(std::wstring& address, int& port) const
{
    const std::lock_guard lock(mutex_);
    address = serverAddress_;
    port = serverPort_;
}

SessionInfo CServiceLink::GetSessionInfo() const
{
    const std::lock_guard lock(mutex_);
    return session_;
}

std::wstring CServiceLink::SystemInfoText()
{
    return BuildSystemInfoText(Net());
}

void CServiceLink::SetSessionInfo(const SessionInfo& session)
{
    const std::lock_guard lock(mutex_);
    session_ = session;
}

NetInfo& CServiceLink::Net()
{
    // A replacement is set before Start and so needs no lock. The own object is made under the
    // lock, so that two threads asking at once get the same one, and it is kept as long as the
    // link.
    if (netInfo_) {
        return *netInfo_;
    }
    const std::lock_guard lock(netMutex_);
    if (!ownNetInfo_) {
        ownNetInfo_ = std::make_unique<LinuxNetInfo>();
    }
    return *ownNetInfo_;
}

void CServiceLink::Pause(std::chrono::milliseconds duration) const
{
    const auto end = std::chrono::steady_clock::now() + duration;
    while (IsRunning() && std::chrono::steady_clock::now() < end) {
        // The last step is cut to what remains: 120 ms are slept as 50, 50 and 20.
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(
            kPauseStep, end - std::chrono::steady_clock::now()));
    }
}

int CServiceLink::SendFailed(const std::wstring& command, const std::wstring& loggedArguments,
                             std::wstring& reply) const
{
    reply = kSendFailedText;
    WriteLog(L"Network send failed. %s %s", command, loggedArguments);
    return -2;
}

int CServiceLink::OpenRequest(const std::wstring& command, const std::wstring& arguments,
                              const std::wstring& loggedArguments, std::wstring& reply,
                              platform::Socket& socket)
{
    // The limit counts encoded bytes: 4093 plus CR LF make 4095 and pass, 4096 do not. The first
    // break must be the closing one at size - 2, which for "abc x" is index 5 of 7.
    const std::string request = platform::FormatNarrow("%s %s\r\n", command, arguments);
    // A line break inside would end the request early and the rest would be lost or misread.
    if (request.size() > kMaxRequestBytes + 2 || request.find_first_of("\r\n") < request.size() - 2) {
        reply = kRequestRefusedText;
        WriteLog(L"CMD %s %s failed. %s", command, loggedArguments, reply);
        return -3;
    }
    std::wstring address;
    int port = 0;
    GetServerAddress(address, port);
    socket = platform::CreateTcpSocket();
    if (!socket || !ConnectSocket(address, socket.get(), port, this)) {
        reply = kConnectFailedText;
        WriteLog(L"Connect server failed. %s %d", address, port);
        return -1;
    }
    const int sendBuffer = kSendBufferBytes;
    setsockopt(socket.get(), SOL_SOCKET, SO_SNDBUF, &sendBuffer, sizeof(sendBuffer));
    std::string line;
    // A reply that fails to come gives -2 just as a failed send does, so -2 does not prove that
    // the service left the request undone.
    if (!SendData(socket.get(), static_cast<int>(request.size()), request.data()) ||
        !ReadWholeLine(this, socket.get(), line, kMaxReplyLineBytes, ReplyDeadline())) {
        return SendFailed(command, loggedArguments, reply);
    }
    const ReplyHead head = ReadReplyHead(line);
    reply = head.text;
    if (!head.success) {
        WriteLog(L"CMD %s %s failed. %s", command, loggedArguments, reply);
        return -3;
    }
    return 1;
}

void CServiceLink::FinishRequest(platform::Socket& socket) const
{
    std::string line;
    // Ending the sending side first tells the service that nothing more comes. The line read
    // afterwards is dropped, since the result is already known.
    platform::ShutdownSend(socket.get());
    (void)ReadWholeLine(this, socket.get(), line, kMaxReplyLineBytes, ReplyDeadline());
}
