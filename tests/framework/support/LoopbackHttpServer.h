#pragma once
// A small HTTP/1.1 server on 127.0.0.1 for the updater's tests: answers GETs by path from a
// table, one connection at a time, closes each connection after its answer, and counts the
// requests. Routes can misbehave the ways an update server can.
#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/Socket.h"

struct HttpRoute {
    int status = 200;
    std::string body;
    std::string location;                // sent as Location (a redirect's target)
    bool neverAnswer = false;            // reads the request and stays silent
    bool noLength = false;               // no Content-Length: the body ends with the connection
    size_t sendOnly = std::string::npos; // announces the whole body, sends only this many bytes
};

class LoopbackHttpServer {
public:
    LoopbackHttpServer();
    ~LoopbackHttpServer();
    LoopbackHttpServer(const LoopbackHttpServer&) = delete;
    LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

    // "http://127.0.0.1:<port>" followed by the path.
    std::wstring Url(const std::string& path) const;
    void Route(const std::string& path, HttpRoute route);
    // Request targets (path and query) in arrival order.
    std::vector<std::string> Requests() const;
    // Requests whose path (without the query) is the given one.
    int CountOf(const std::string& path) const;

private:
    void Serve();
    void Answer(platform::Socket connection);

    platform::Socket listener_;
    uint16_t port_ = 0;
    mutable std::mutex mutex_;
    std::map<std::string, HttpRoute> routes_;
    std::vector<std::string> requests_;
    std::vector<platform::Socket> held_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};
