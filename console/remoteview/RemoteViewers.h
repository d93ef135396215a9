#pragma once
// The viewers the console opened on café PCs' screens: a viewer is started when a PC this
// console asked reports its VNC server ready, and the PC is told to stop that server once its
// viewer has closed (and its request is ten seconds old), or when the console exits.
#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

class ViewerProcesses;

// The viewer's arguments for the PC's VNC server ("a.b.c.d::port", port 0 meaning 5900), view
// only for monitoring; empty for an address that is no dotted IPv4 address or a port out of range.
[[nodiscard]] std::vector<std::wstring> ViewerArguments(const std::wstring& program,
                                                        const std::wstring& address, int port, bool viewOnly);

// The viewer program: the setting's path, else the system's VNC viewer.
[[nodiscard]] std::wstring ConfiguredViewerProgram();

// What a PC's "vnc ready" led to on this console.
enum class ViewerStart {
    NotAsked, // another console's request
    Open,     // the viewer runs (started now or already)
    Refused,  // the PC's address or port is no valid one
    Failed,   // the viewer program could not be started
};

class RemoteViewers {
public:
    static constexpr std::chrono::seconds kStopDelay{10};
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    using StopSender = std::function<void(const std::wstring& address)>;

    // sendStop tells the PC at the address to stop its VNC server.
    RemoteViewers(ViewerProcesses& processes, std::wstring program, StopSender sendStop,
                  Clock clock = std::chrono::steady_clock::now);

    // The operator asked the PC for its screen: to watch (view only) or to control it.
    void Requested(const std::wstring& address, bool viewOnly);
    // "vnc ready" from the PC: the viewer starts when this console asked for that PC.
    ViewerStart Ready(const std::wstring& address, int port);
    // On the main window's timer: every PC whose viewer is not running and whose request is at
    // least kStopDelay old is told to stop, and forgotten.
    void CheckViewerClosed();
    // At the console's exit: the viewers are ended and every PC still listed is told to stop.
    void StopAll();

    [[nodiscard]] size_t ListedCount() const { return viewed_.size(); }
    [[nodiscard]] const std::wstring& Program() const { return program_; }

private:
    struct Viewed {
        std::wstring address;
        bool viewOnly = true;
        std::chrono::steady_clock::time_point requested;
        pid_t viewer = 0;
    };

    ViewerProcesses& processes_;
    std::wstring program_;
    StopSender sendStop_;
    Clock clock_;
    std::vector<Viewed> viewed_;
};

// "cmdvncstop" for the PC through the console link.
void SendVncStop(const std::wstring& address);
