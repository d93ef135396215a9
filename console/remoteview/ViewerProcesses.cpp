/*
 * Starts viewer programs and follows them through Linux process descriptors, kept in a map by
 * process id. Start adds an entry; Running removes it when it finds the viewer ended, and End
 * removes it after signalling. The mutex guards the map in these three methods, while the
 * destructor closes the descriptors still held and leaves their viewers running.
 */
#include "console/remoteview/ViewerProcesses.h"

#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "framework/Log.h"
#include "platform/Process.h"

namespace {

int OpenProcessDescriptor(pid_t pid)
{
    return static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
}

} // namespace

SystemViewerProcesses::~SystemViewerProcesses()
{
    for (const auto& [pid, descriptor] : descriptors_)
        close(descriptor);
}

pid_t SystemViewerProcesses::Start(const std::vector<std::wstring>& arguments)
{
    const platform::StartResult started = platform::StartProgram(arguments);
    if (!started.started) {
        WriteLog(L"The VNC viewer %s cannot be started",
                 arguments.empty() ? std::wstring() : arguments.front());
        return 0;
    }
    // A viewer that ended before it could be held counts as closed.
    const int descriptor = OpenProcessDescriptor(started.pid);
    std::lock_guard lock(mutex_);
    if (descriptor >= 0)
        descriptors_[started.pid] = descriptor;
    return started.pid;
}

bool SystemViewerProcesses::Running(pid_t viewer)
{
    std::lock_guard lock(mutex_);
    const auto found = descriptors_.find(viewer);
    if (found == descriptors_.end())
        return false;
    // A process descriptor becomes readable when its process ends, so a poll without waiting that
    // returns 0 means the viewer still runs.
    pollfd ended{found->second, POLLIN, 0};
    if (poll(&ended, 1, 0) == 0)
        return true;
    close(found->second);
    descriptors_.erase(found);
    return false;
}

// SIGTERM asks the viewer to quit, and nothing here waits until it has.
void SystemViewerProcesses::End(pid_t viewer)
{
    std::lock_guard lock(mutex_);
    const auto found = descriptors_.find(viewer);
    if (found == descriptors_.end())
        return;
    (void)syscall(SYS_pidfd_send_signal, found->second, SIGTERM, nullptr, 0);
    close(found->second);
    descriptors_.erase(found);
}
