/*
 * Keeps at most one remote-view program running and remembers it by its pid, with 0 for none.
 * Start sets the options, reads the settings from the store, replaces a program left from before
 * and waits for the port; Stop ends the program first and then switches the options off. One mutex
 * covers each of these calls from beginning to end. The system's part and the sleeping come in
 * through the constructor, so both can be replaced.
 */
#include "billing/RemoteViewServer.h"

#include <unistd.h>

#include <csignal>
#include <cstdlib>

#include "billing/VncServerOptions.h"
#include "framework/Log.h"
#include "platform/InteractiveUser.h"
#include "platform/PortOwner.h"
#include "platform/Process.h"
#include "platform/ProcessList.h"
#include "platform/TextCodec.h"

namespace {

using namespace std::chrono_literals;

constexpr int kPortChecks = 5;
constexpr auto kPortCheckPause = 1s;
constexpr auto kSettlePause = 1s;

} // namespace

pid_t SystemVncProgramControl::Start(const std::vector<std::string>& arguments)
{
    std::vector<std::wstring> wide;
    for (const std::string& argument : arguments) {
        wide.push_back(platform::FromUtf8(argument));
    }
    // The service runs without a display: the server then runs as the desktop session's user,
    // in that session's environment, so that it shows the screen the member sees.
    const char* display = std::getenv("DISPLAY");
    // An empty DISPLAY counts as none. Starting a program as another user takes root, and without
    // root or an active session the plain start below is used.
    if ((display == nullptr || *display == '\0') && ::geteuid() == 0) {
        if (const auto session = platform::InteractiveSessionSource().get()->ActiveSession()) {
            const platform::StartResult result =
                platform::StartProgramAsUser(wide, session->uid, session->leader);
            return result.started ? result.pid : 0;
        }
    }
    const platform::StartResult result = platform::StartProgram(wide);
    return result.started ? result.pid : 0;
}

void SystemVncProgramControl::End(pid_t pid)
{
    // The program was reaped when it ended by itself; its pid may name another process now.
    const auto process = platform::ReadProcess(pid);
    if (process && process->name == L"x11vnc") {
        (void)platform::EndProcess(pid, SIGTERM);
    }
}

bool SystemVncProgramControl::IsListening(int port)
{
    // The range is checked before the cast, which would otherwise wrap: 71436 would become 5900
    // and report on a different port.
    return port > 0 && port <= 65535 &&
           platform::FindPortOwner(static_cast<uint16_t>(port), platform::PortProtocol::Tcp) != 0;
}

VncRemoteViewServer::VncRemoteViewServer(VncSettingsStore& store, VncServerOptions& options,
                                         VncProgramControl& program, Wait wait)
    : store_(store), options_(options), program_(program), wait_(std::move(wait))
{
}

VncRemoteViewServer::~VncRemoteViewServer()
{
    // Only the program is ended here; the options are put back by Stop alone.
    const std::lock_guard lock(mutex_);
    EndProgram();
}

int VncRemoteViewServer::Start(bool viewOnly)
{
    // Held through the waits below as well, so a Stop from another thread blocks until this start
    // has finished.
    const std::lock_guard lock(mutex_);
    if (!options_.SetVncServerOptions(true, viewOnly)) {
        WriteLog(L"Remote view settings cannot be written");
    }
    const VncServerSettings settings = ReadVncServerSettings(store_);
    // A server still running from an earlier view has the old settings.
    EndProgram();
    pid_ = program_.Start(BuildVncServerArguments(settings));
    if (pid_ == 0) {
        WriteLog(L"Remote view server cannot be started");
    }
    // The port is checked before each pause, so one that already listens costs no pause here. If
    // it opens after 2.5 seconds, the checks at 0, 1 and 2 seconds fail, the one at 3 succeeds,
    // and the settling pause makes it 4 in all.
    for (int check = 0; check < kPortChecks && !program_.IsListening(settings.rfbPort); ++check) {
        wait_(kPortCheckPause);
    }
    wait_(kSettlePause);
    return settings.rfbPort;
}

void VncRemoteViewServer::Stop()
{
    const std::lock_guard lock(mutex_);
    EndProgram();
    if (!options_.SetVncServerOptions(false, false)) {
        WriteLog(L"Remote view settings cannot be restored");
    }
}

// The caller holds mutex_, which is not recursive, so no lock is taken here. Setting pid_ to 0
// makes a second call do nothing, as when the destructor follows Stop.
void VncRemoteViewServer::EndProgram()
{
    if (pid_ != 0) {
        program_.End(pid_);
        pid_ = 0;
    }
}
