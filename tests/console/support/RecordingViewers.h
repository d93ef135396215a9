#pragma once
// The viewer processes of remote view recorded instead of started: the arguments of each start,
// which viewers still run (a test ends them as their windows would close) and which were ended.
#include <set>
#include <string>
#include <vector>

#include "console/remoteview/ViewerProcesses.h"

class RecordingViewers : public ViewerProcesses {
public:
    pid_t Start(const std::vector<std::wstring>& arguments) override
    {
        started.push_back(arguments);
        if (failStart)
            return 0;
        running.insert(nextPid);
        return nextPid++;
    }
    bool Running(pid_t viewer) override { return running.contains(viewer); }
    void End(pid_t viewer) override
    {
        ended.push_back(viewer);
        running.erase(viewer);
    }

    std::vector<std::vector<std::wstring>> started;
    std::set<pid_t> running;
    std::vector<pid_t> ended;
    pid_t nextPid = 100;
    bool failStart = false;
};
