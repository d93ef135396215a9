// Control channel events run on the main window of the window layer.
#include <atomic>
#include <memory>
#include <thread>

#include <QCoreApplication>
#include <QThread>
#include <QWidget>

#include <gtest/gtest.h>

#include "framework/ui/ControlEventWindow.h"
#include "platform/ui/Controls.h"
#include "platform/ui/TestSeam.h"
#include "platform/ui/Window.h"

namespace {

class MainWindow : public ui::Window {
public:
    // release() gives the widget up, so from here on it belongs to the window it is attached to.
    MainWindow() { Attach(std::make_unique<QWidget>().release(), true); }
    intptr_t WindowProc(unsigned msg, uintptr_t wParam, intptr_t lParam) override
    {
        if (msg == ui::WM_USER + 5) {
            onGuiThread = QThread::currentThread() == QCoreApplication::instance()->thread();
            // Mixes both parameters so that a lost or swapped one shows: 3 and 4 give 34, swapped
            // they would give 43.
            return static_cast<intptr_t>(wParam) * 10 + lParam;
        }
        return ui::Window::WindowProc(msg, wParam, lParam);
    }
    std::atomic<bool> onGuiThread{false};
};

TEST(ControlEventWindow, RunsEventsFromAWorkerOnTheWindowsThread)
{
    ui::seam::EnsureApplication();
    MainWindow window;
    ui::Static label(window, 1001, ui::WS_VISIBLE, L"", {0, 0, 100, 20});
    ControlEventWindow target(window.Handle());

    // They start at -1 so that the 0 expected for the missing control cannot be mistaken for a
    // call that never returned.
    std::atomic<intptr_t> setText{-1}, custom{-1}, missing{-1};
    std::atomic<bool> done{false};
    std::thread reader([&] {
        const std::wstring text = L"abc";
        setText = target.DeliverEvent(1001, ui::WM_SETTEXT, 0, 0, &text);
        // Control id 0 addresses the window itself, while 1001 addresses the label inside it.
        custom = target.DeliverEvent(0, ui::WM_USER + 5, 3, 4, nullptr);
        missing = target.DeliverEvent(1002, ui::WM_SETTEXT, 0, 0, &text);
        done = true;
    });
    // The worker waits for results produced on this thread, so events must be processed here
    // first; joining straight away would block both threads.
    EXPECT_TRUE(ui::seam::WaitFor([&] { return done.load(); }));
    reader.join();
    EXPECT_EQ(label.GetWindowText(), L"abc");
    EXPECT_EQ(custom, 34);
    EXPECT_TRUE(window.onGuiThread);
    EXPECT_EQ(missing, 0);

    // The answer is set up beforehand, because ShowMessageBox runs on this same thread and nothing
    // could answer the box while it is open.
    ui::seam::AnswerNextMessageBox(ui::IDOK);
    target.ShowMessageBox(L"Cannot connect to the control service.", L"Control Service Startup Error");
    EXPECT_EQ(ui::seam::LastMessageBox().text, L"Cannot connect to the control service.");
    EXPECT_NE(ui::seam::LastMessageBox().caption.find(L"Control Service Startup Error"), std::wstring::npos);
}

} // namespace
