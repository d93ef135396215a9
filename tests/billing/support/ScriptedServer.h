#pragma once
// A stand-in billing service for tests of the console link: TCP and UDP on one free port of
// 127.0.0.1; every connection runs a scripted handler on a thread of its own, every probe
// gets the scripted answers.
#include <netinet/in.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/Socket.h"

class ScriptedConnection {
public:
    ScriptedConnection(platform::Socket socket, const std::atomic<bool>& stopping);

    // One line with its line end, or none when the peer closed or the time ran out.
    std::optional<std::string> ReadLine(std::chrono::milliseconds timeout = std::chrono::seconds(5));
    // Exactly count bytes, or none.
    std::optional<std::string> ReadBytes(size_t count,
                                         std::chrono::milliseconds timeout = std::chrono::seconds(5));
    // True when the peer closed its side within the time.
    bool WaitForClose(std::chrono::milliseconds timeout = std::chrono::seconds(5));
    bool Write(std::string_view bytes);
    // Shuts both ways down and closes.
    void Close();

private:
    enum class Fill { Data, Closed, TimedOut };
    // One receive into the pending bytes.
    Fill Receive(std::chrono::milliseconds timeout);
    static std::chrono::milliseconds Left(std::chrono::steady_clock::time_point end);

    platform::Socket socket_;
    const std::atomic<bool>& stopping_;
    std::string pending_;
};

struct ProbeAnswer {
    std::string text;
    // Sent from another address than the one probed.
    bool fromOtherAddress = false;
    // Sent from the probed address but another port than the probed one.
    bool fromOtherPort = false;
};

class ScriptedServer {
public:
    // The request line (with its CR LF) and the connection it came on.
    using Handler = std::function<void(const std::string& request, ScriptedConnection& connection)>;
    // The answers to the probe with this number (counted from 0).
    using ProbeScript = std::function<std::vector<ProbeAnswer>(int probeIndex)>;

    ScriptedServer();
    ~ScriptedServer();
    ScriptedServer(const ScriptedServer&) = delete;
    ScriptedServer& operator=(const ScriptedServer&) = delete;

    [[nodiscard]] int port() const { return port_; }
    // "vantrel server 127.0.0.1:<port>\r\n"
    [[nodiscard]] std::string Answer() const;

    void SetHandler(Handler handler);
    // Without a script every probe gets Answer(); an empty list answers nothing.
    void SetProbeScript(ProbeScript script);

    // Waits until at least count connections were accepted.
    bool WaitForConnections(int count, std::chrono::milliseconds timeout = std::chrono::seconds(5));
    [[nodiscard]] int ConnectionCount() const;
    // The probes received: their bytes and senders.
    struct Probe {
        std::string bytes;
        sockaddr_in from{};
    };
    [[nodiscard]] std::vector<Probe> Probes() const;

private:
    void AcceptLoop();
    void ProbeLoop();

    std::atomic<bool> stopping_{false};
    platform::Socket listener_;
    platform::Socket udp_;
    platform::Socket otherUdp_;
    platform::Socket otherPortUdp_;
    int port_ = 0;

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    Handler handler_;
    ProbeScript probeScript_;
    int connections_ = 0;
    std::vector<Probe> probes_;
    std::vector<std::thread> connectionThreads_;
    std::thread acceptThread_;
    std::thread probeThread_;
};
