#pragma once
// What the console needs of the system to show a PC's screen: a viewer program started with an
// argument vector, never a shell, and whether it still runs.
#include <sys/types.h>

#include <map>
#include <mutex>
#include <string>
#include <vector>

class ViewerProcesses {
public:
    virtual ~ViewerProcesses() = default;
    // The started viewer's process id, 0 when it could not start.
    virtual pid_t Start(const std::vector<std::wstring>& arguments) = 0;
    // False once the viewer has ended (its window was closed).
    virtual bool Running(pid_t viewer) = 0;
    virtual void End(pid_t viewer) = 0;
};

// Each viewer is held by a process descriptor from its start, so that a process id the system
// gives again later is never taken for it.
class SystemViewerProcesses final : public ViewerProcesses {
public:
    ~SystemViewerProcesses() override;
    pid_t Start(const std::vector<std::wstring>& arguments) override;
    bool Running(pid_t viewer) override;
    void End(pid_t viewer) override;

private:
    void Forget(pid_t viewer);

    std::mutex mutex_;
    std::map<pid_t, int> descriptors_;
};
