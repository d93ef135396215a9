// A desktop program for the crash handler's tests: it opens a window on the display and then
// crashes in a worker of the pool ("fault", "overflow") or waits to be stopped ("wait").
#include <cstdio>
#include <string>
#include <vector>

#include "framework/ServiceBasic.h"
#include "framework/WinAppBasic.h"
#include "framework/WorkerPool.h"
#include "platform/TextCodec.h"
#include "platform/ui/Application.h"
#include "platform/ui/Window.h"

// Outside any namespace and not inlined, so that the backtrace names them.
__attribute__((noinline)) void CrashInPoolThread(volatile int* where)
{
    *where = 1;
}

// Recurses until the stack ends (the limit is never reached).
__attribute__((noinline)) int OverflowTheStack(int depth, int limit)
{
    volatile char frame[4096];
    frame[0] = static_cast<char>(depth);
    if (depth == limit)
        return frame[0];
    return OverflowTheStack(depth + 1, limit) + frame[0];
}

namespace {

class CrashingJob final : public CServiceBasic {
public:
    explicit CrashingJob(bool overflow) : overflow_(overflow) {}
    void OnTask(WorkerTaskInfo*) override
    {
        if (overflow_)
            (void)OverflowTheStack(0, 1 << 30);
        else
            CrashInPoolThread(nullptr);
    }

private:
    bool overflow_;
};

class CrashProgram final : public CWinAppBasic {
public:
    int argc = 0;
    char** argv = nullptr;

protected:
    bool InitDesktop() override
    {
        ui::Application application(argc, argv);
        ui::PopupWindow window;
        window.Create(nullptr, ui::Rect::FromSize(10, 10, 200, 100));
        window.ShowWindow(ui::Show::Normal);
        const std::wstring& what = CommandLine();
        if (what == L"wait") {
            std::fputs("ready\n", stdout);
            std::fflush(stdout);
            SetExitCode(application.Run());
            return false;
        }
        StartWorkerPool();
        CrashingJob job(what == L"overflow");
        WorkerTaskInfo task;
        task.service = &job;
        task.taskId = 101;
        (void)PostWorkerTask(task);
        SetExitCode(application.Run()); // never ends: the worker's crash ends the process
        return false;
    }
};

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::wstring> arguments;
    for (int i = 1; i < argc; ++i)
        arguments.push_back(platform::FromUtf8(argv[i]));
    CrashProgram program;
    program.argc = argc;
    program.argv = argv;
    program.InitInstance(arguments);
    return program.ExitCode();
}
