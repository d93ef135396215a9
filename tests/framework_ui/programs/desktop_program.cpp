// A desktop program for tests on a real X server. Its desktop mode opens a window and then
//   fault, overflow  crashes in a worker of the pool (a fault, a stack overflow);
//   wait             waits to be stopped;
//   serve, ignore    serves its window class to other processes and ends on WM_EXIT_APP, or
//                    ignores it.
// Its "-uninstall" asks the running instance to exit and waits for it, with the service's part
// recorded on stdout instead of done.
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "framework/ServiceBasic.h"
#include "framework/WinAppBasic.h"
#include "framework/WorkerPool.h"
#include "framework/ui/DesktopInstance.h"
#include "platform/TextCodec.h"
#include "platform/ui/Application.h"
#include "platform/ui/ClassServer.h"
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

void Say(const char* line)
{
    std::fputs(line, stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

class CrashingJob final : public CServiceBasic {
public:
    explicit CrashingJob(bool overflow) : overflow_(overflow) {}
    void OnTask(WorkerTaskInfo*) override
    {
        if (overflow_)
            (void)OverflowTheStack(0, 1 << 30);
        else
            CrashInPoolThread(reinterpret_cast<volatile int*>(16)); // no page there
    }

private:
    bool overflow_;
};

// The main window's part of the exit request.
class MainWindow final : public ui::PopupWindow {
public:
    bool ignoreExit = false;
    intptr_t WindowProc(unsigned msg, uintptr_t wParam, intptr_t lParam) override
    {
        if (msg == ui::WM_EXIT_APP) {
            Say(ignoreExit ? "exit ignored" : "exit");
            if (!ignoreExit)
                ui::PostQuitMessage(0);
            return 1;
        }
        return ui::PopupWindow::WindowProc(msg, wParam, lParam);
    }
};

class DesktopProgram final : public CWinAppBasic {
public:
    int argc = 0;
    char** argv = nullptr;

protected:
    bool InitDesktop() override
    {
        ui::Application application(argc, argv);
        MainWindow window;
        window.Create(nullptr, ui::Rect::FromSize(10, 10, 200, 100));
        window.ShowWindow(ui::Show::Normal);
        const std::wstring& what = CommandLine();
        ui::WindowClassServer classServer;
        if (what == L"serve" || what == L"ignore") {
            window.ignoreExit = what == L"ignore";
            if (!classServer.Listen(window, ProgramWindowClass(), {ui::WM_EXIT_APP})) {
                Say("class taken");
                SetExitCode(2);
                return false;
            }
        }
        if (what == L"fault" || what == L"overflow") {
            StartWorkerPool();
            static CrashingJob job(what == L"overflow");
            WorkerTaskInfo task;
            task.service = &job;
            task.taskId = 101;
            (void)PostWorkerTask(task);
        }
        Say("ready");
        SetExitCode(application.Run()); // a crash ends the process before
        return false;
    }
    void ExitRunningDesktop() override { Say(::ExitRunningDesktop() ? "desktop asked" : "no desktop"); }
    bool ConnectControl() override { return false; }
    void DisconnectControl() override {}
    bool UninstallService() override
    {
        Say("service uninstalled");
        return true;
    }
    bool RemoveAutostartEntry() override { return true; }
    void Pause(std::chrono::milliseconds) override { std::this_thread::sleep_for(std::chrono::milliseconds(50)); }
};

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::wstring> arguments;
    for (int i = 1; i < argc; ++i)
        arguments.push_back(platform::FromUtf8(argv[i]));
    DesktopProgram program;
    program.argc = argc;
    program.argv = argv;
    program.InitInstance(arguments);
    return program.ExitCode();
}
