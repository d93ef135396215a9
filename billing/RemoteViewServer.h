#pragma once
// The remote-view server of this PC: the VNC server program started with the remote-view
// settings, and stopped again, so that an operator's viewer can connect.
#include <sys/types.h>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class VncServerOptions;
class VncSettingsStore;

class RemoteViewServer {
public:
    virtual ~RemoteViewServer() = default;
    // Starts the server (the viewer's input blocked when view only); the port it listens on.
    virtual int Start(bool viewOnly) = 0;
    virtual void Stop() = 0;
};

// What the VNC server needs of the system: starting and ending its program, and seeing its
// port listen.
class VncProgramControl {
public:
    virtual ~VncProgramControl() = default;
    // The pid of the started program, 0 when it could not start.
    virtual pid_t Start(const std::vector<std::string>& arguments) = 0;
    virtual void End(pid_t pid) = 0;
    virtual bool IsListening(int port) = 0;
};

// posix_spawn (as the desktop session's user when the program has no display), SIGTERM and
// the kernel's socket tables.
class SystemVncProgramControl final : public VncProgramControl {
public:
    pid_t Start(const std::vector<std::string>& arguments) override;
    void End(pid_t pid) override;
    bool IsListening(int port) override;
};

// Applies the settings, starts the VNC server program with their arguments and waits up to
// five seconds for its port to listen, then a second more; stopping ends the program and puts
// the settings back.
class VncRemoteViewServer final : public RemoteViewServer {
public:
    // Sleeps as long as asked, or less when the caller stops.
    using Wait = std::function<void(std::chrono::milliseconds)>;
    VncRemoteViewServer(VncSettingsStore& store, VncServerOptions& options, VncProgramControl& program,
                        Wait wait);
    ~VncRemoteViewServer() override;

    int Start(bool viewOnly) override;
    void Stop() override;

private:
    void EndProgram();

    std::mutex mutex_;
    VncSettingsStore& store_;
    VncServerOptions& options_;
    VncProgramControl& program_;
    Wait wait_;
    pid_t pid_ = 0;
};
