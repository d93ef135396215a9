#pragma once
// The remote-assistance session: the configured remote-desktop program is installed into its
// folder, given a new password on its standard input and asked for its id, in up to three
// attempts two seconds apart, on a thread of its own. Stop ends a running step, waits for the
// thread and only then removes what the session set up: the launcher's own service unit, the
// processes of the configured program file and the install folder.
#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "launcher/LauncherSettings.h"
#include "platform/CancelMark.h"

namespace platform {
class ServiceManager;
}

inline constexpr const wchar_t* kPreparingText = L"Remote assistance session is being prepared.";
inline constexpr const wchar_t* kFailedFormat = L"Remote assistance session failed to start. [%d]";
inline constexpr const wchar_t* kReadyText = L"Remote support session is ready.";

// The outcome codes a failed attempt leaves in SessionReady().
enum SessionError : int {
    kNoProgram = -1,         // no program configured
    kProgramGone = -2,       // the program file does not exist
    kInstallNotStarted = -3, // the install could not be started
    kNoIdOutput = -4,        // the id query failed or printed no more than line ends
    kEmptyId = -5,           // the id query printed only blanks
    kPasswordNotSet = -6,    // the password could not be set
};

// What the session reports, from its own thread.
class RemoteSessionObserver {
public:
    virtual ~RemoteSessionObserver() = default;
    virtual void OnStatus(const std::wstring& text) = 0;
    virtual void OnReady(const std::wstring& id, const std::wstring& password) = 0;
};

class RemoteAssistanceSession {
public:
    // Waits between attempts; false when the wait was cut short by Stop.
    using Pause = std::function<bool(std::chrono::milliseconds)>;

    RemoteAssistanceSession(LauncherSettings settings, RemoteSessionObserver& observer,
                            platform::ServiceManager& services);
    // Stops like Stop.
    ~RemoteAssistanceSession();
    RemoteAssistanceSession(const RemoteAssistanceSession&) = delete;
    RemoteAssistanceSession& operator=(const RemoteAssistanceSession&) = delete;

    // Before Start: how the session waits between attempts.
    void SetPause(Pause pause) { pause_ = std::move(pause); }
    void Start();
    // The first call ends the session and cleans up; later calls do nothing.
    void Stop();

    // 0 while preparing, 1 when ready, else the last attempt's error code.
    [[nodiscard]] int SessionReady() const { return sessionReady_.load(std::memory_order_acquire); }

private:
    enum class Attempt { Ready, Failed, Cancelled };
    void Run();
    Attempt TryOnce(int& code, std::wstring& id, std::wstring& password);
    void RemoveOwnInstallation();

    const LauncherSettings settings_;
    RemoteSessionObserver& observer_;
    platform::ServiceManager& services_;
    platform::CancelMark cancel_;
    Pause pause_;
    std::atomic<int> sessionReady_{0};
    std::once_flag stopped_;
    std::thread thread_;
};
