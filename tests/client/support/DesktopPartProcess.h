#pragma once
// A process of the test's own program in the place of the client's desktop part: a child that
// waits until it is killed, and is reaped then.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

class DesktopPartProcess {
public:
    DesktopPartProcess() : pid_(::fork())
    {
        if (pid_ == 0) {
            for (;;)
                ::pause();
        }
    }
    ~DesktopPartProcess() { Kill(); }
    DesktopPartProcess(const DesktopPartProcess&) = delete;
    DesktopPartProcess& operator=(const DesktopPartProcess&) = delete;

    [[nodiscard]] pid_t Pid() const { return pid_; }
    // SIGKILL, as a member's kill or xkill's end of the program.
    void Kill()
    {
        if (pid_ <= 0)
            return;
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

private:
    pid_t pid_;
};
