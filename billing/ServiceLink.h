#pragma once
// What the console link and the client's connection share as peers of the billing service:
// the server's address, the session values the service handed out, the machine's network
// identity for "systeminfo", and the one-request exchange with its results and log lines.
#include <chrono>
#include <memory>
#include <mutex>
#include <string>

#include "billing/SessionInfo.h"
#include "framework/ServiceBasic.h"

class NetInfo;

// The texts of the exchange's failures.
inline constexpr const wchar_t* kConnectFailedText = L"Connect server failed.";
inline constexpr const wchar_t* kSendFailedText = L"Network send failed.";
inline constexpr const wchar_t* kRequestRefusedText =
    L"The request cannot be sent: it is too large or holds a line break.";

class CServiceLink : public CServiceBasic {
public:
    void SetServerAddress(const std::wstring& address, int port);
    void GetServerAddress(std::wstring& address, int& port) const;

    [[nodiscard]] SessionInfo GetSessionInfo() const;
    void SetSessionInfo(const SessionInfo& session);

    // Replacement of this PC's network identity, set before Start (null: the real one).
    void SetNetInfo(NetInfo* netInfo) { netInfo_ = netInfo; }
    // The port the discovery probes go to.
    [[nodiscard]] int DiscoveryPort() const { return discoveryPort_; }
    // This PC's network identity as "systeminfo" and "updatesysteminfo" carry it.
    [[nodiscard]] std::wstring SystemInfoText();
    // The pause after a failed discovery and after an ended channel.
    void SetRetryPause(std::chrono::milliseconds pause) { retryPause_ = pause; }

protected:
    // Probes go to the discovery port; requests go to the server port until a discovery
    // announces another.
    CServiceLink(int discoveryPort, int serverPort);
    ~CServiceLink() override;

    // Sends one request line on a new connection and reads the reply's first line: 1 success
    // (reply = its text, the socket kept for what follows), -1 "Connect server failed.",
    // -2 "Network send failed.", -3 refused (reply = the message) or a request that holds a
    // line break or is too long. loggedArguments stand for the arguments in the log lines.
    [[nodiscard]] int OpenRequest(const std::wstring& command, const std::wstring& arguments,
                                  const std::wstring& loggedArguments, std::wstring& reply,
                                  platform::Socket& socket);
    // The server closes after its reply; one more read sees that close.
    void FinishRequest(platform::Socket& socket) const;
    // Logs a reply cut short and gives its result.
    int SendFailed(const std::wstring& command, const std::wstring& loggedArguments,
                   std::wstring& reply) const;

    NetInfo& Net();
    // Sleeps in short steps while the link runs.
    void Pause(std::chrono::milliseconds duration) const;

    const int discoveryPort_;
    std::chrono::milliseconds retryPause_{1000};
    // Guards the address and the session values (and what a derived link keeps with them).
    mutable std::mutex mutex_;
    SessionInfo session_;

private:
    std::wstring serverAddress_;
    int serverPort_;
    NetInfo* netInfo_ = nullptr;
    std::mutex netMutex_;
    std::unique_ptr<NetInfo> ownNetInfo_;
};

// Reply lines are read whole up to this size.
inline constexpr size_t kMaxReplyLineBytes = 1 << 20;
// Replies and record lines give up after this long.
[[nodiscard]] Deadline ReplyDeadline();
