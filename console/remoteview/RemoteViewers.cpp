/*
 * Tracks the PCs whose screens this console asked for and pairs each with at most one viewer
 * process. Requested lists an address, Ready starts a viewer for a listed address, and
 * CheckViewerClosed or StopAll sends the stop and drops the entry. The list links these steps, so
 * a ready report without an earlier request starts nothing. The ViewerProcesses object is held by
 * reference and must outlive the tracker.
 */
#include "console/remoteview/RemoteViewers.h"

#include <algorithm>

#include "console/remoteview/ViewerProcesses.h"
#include "framework/Log.h"
#include "platform/Format.h"
#include "platform/IniFile.h"
#include "platform/Socket.h"
#include "platform/TextCodec.h"
#include "records/DataOperation.h"

namespace {

constexpr int kDefaultVncPort = 5900;
constexpr const wchar_t* kViewerKey = L"VncViewer";
// The Debian alternative that names the installed VNC viewer (xtightvncviewer or
// tigervnc-viewer); both take "host::port" and "-viewonly".
constexpr const wchar_t* kSystemViewer = L"vncviewer";

bool IsDottedIpv4(const std::wstring& address)
{
    return platform::ParseIpv4(platform::ToUtf8(address), 0).has_value();
}

} // namespace

// All or nothing: unusable input yields an empty list, which Ready turns into Refused. With
// program "vncviewer", port 0 and viewOnly set, the result is "vncviewer", "-viewonly",
// "a.b.c.d::5900".
std::vector<std::wstring> ViewerArguments(const std::wstring& program, const std::wstring& address, int port,
                                          bool viewOnly)
{
    if (program.empty() || !IsDottedIpv4(address) || port < 0 || port > 65535)
        return {};
    std::vector<std::wstring> arguments{program};
    if (viewOnly)
        arguments.emplace_back(L"-viewonly");
    arguments.push_back(platform::Format(L"%s::%d", address, port == 0 ? kDefaultVncPort : port));
    return arguments;
}

std::wstring ConfiguredViewerProgram()
{
    const std::wstring program = platform::ReadIniString(GetLocalSettingsFile(), L"Config", kViewerKey, L"");
    return program.empty() ? kSystemViewer : program;
}

RemoteViewers::RemoteViewers(ViewerProcesses& processes, std::wstring program, StopSender sendStop,
                             Clock clock)
    : processes_(processes), program_(std::move(program)), sendStop_(std::move(sendStop)),
      clock_(std::move(clock))
{
}

// An address has one entry. Asking again keeps its viewer id but replaces the mode and restarts
// the ten seconds; a viewer already running keeps the mode it was started with.
void RemoteViewers::Requested(const std::wstring& address, bool viewOnly)
{
    const auto found = std::find_if(viewed_.begin(), viewed_.end(),
                                    [&](const Viewed& viewed) { return viewed.address == address; });
    Viewed& viewed = found != viewed_.end() ? *found : viewed_.emplace_back(Viewed{.address = address});
    viewed.viewOnly = viewOnly;
    viewed.requested = clock_();
}

ViewerStart RemoteViewers::Ready(const std::wstring& address, int port)
{
    const auto found = std::find_if(viewed_.begin(), viewed_.end(),
                                    [&](const Viewed& viewed) { return viewed.address == address; });
    // Every console hears every PC's "vnc ready": only the one that asked opens a viewer.
    if (found == viewed_.end())
        return ViewerStart::NotAsked;
    if (found->viewer != 0 && processes_.Running(found->viewer))
        return ViewerStart::Open;
    const std::vector<std::wstring> arguments = ViewerArguments(program_, address, port, found->viewOnly);
    if (arguments.empty())
        return ViewerStart::Refused;
    // A failed start stores 0, so the entry reads as having no viewer: another ready report tries
    // again, otherwise CheckViewerClosed drops it once the delay has passed.
    found->viewer = processes_.Start(arguments);
    return found->viewer != 0 ? ViewerStart::Open : ViewerStart::Failed;
}

void RemoteViewers::CheckViewerClosed()
{
    const auto now = clock_();
    std::erase_if(viewed_, [&](const Viewed& viewed) {
        // The delay leaves time for the PC's ready report: 3 seconds after the request an entry
        // with viewer 0 stays, at 10 seconds it is stopped and removed.
        if (now - viewed.requested < kStopDelay || (viewed.viewer != 0 && processes_.Running(viewed.viewer)))
            return false;
        sendStop_(viewed.address);
        return true;
    });
}

void RemoteViewers::StopAll()
{
    for (const Viewed& viewed : viewed_) {
        if (viewed.viewer != 0)
            processes_.End(viewed.viewer);
        sendStop_(viewed.address);
    }
    viewed_.clear();
}

void SendVncStop(const std::wstring& address)
{
    RemoteArguments arguments;
    arguments.Int(0).Text(address);
    if (SendRemote(L"cmdvncstop", arguments).result != 1)
        WriteLog(L"The VNC server of %s could not be told to stop", address);
}
