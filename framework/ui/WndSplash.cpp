/*
 * Shows a picture in a window centred on the screen and closes it on a timer or on the first press
 * that reaches the message filter. g_open owns the splash from the moment it is set up until it is
 * destroyed. Both ways of closing run through Close, where DestroyWindow leads to PostNcDestroy,
 * which empties g_open and so frees the object.
 */
#include "framework/ui/WndSplash.h"

#include <atomic>
#include <memory>

#include <QPainter>

#include "framework/Log.h"
#include "platform/ui/Application.h"
#include "platform/ui/Desktop.h"
#include "platform/ui/Resources.h"

namespace {

std::atomic<bool> g_wanted{true};
std::unique_ptr<CWndSplash> g_open; // GUI thread

bool IsPress(unsigned msg)
{
    switch (msg) {
    case ui::WM_KEYDOWN:
    case ui::WM_SYSKEYDOWN:
    case ui::WM_LBUTTONDOWN:
    case ui::WM_RBUTTONDOWN:
    case ui::WM_MBUTTONDOWN:
    case ui::WM_NCLBUTTONDOWN:
    case ui::WM_NCRBUTTONDOWN:
    case ui::WM_NCMBUTTONDOWN: return true;
    default: return false;
    }
}

} // namespace

void CWndSplash::SetSplashWanted(bool wanted)
{
    g_wanted = wanted;
}

CWndSplash* CWndSplash::Current()
{
    return g_open.get();
}

bool CWndSplash::ShowSplash(ui::Window& mainWindow)
{
    if (!g_wanted || g_open)
        return false;
    const std::wstring path = GetExeFolder() + L"/splash.bmp";
    QImage picture = ui::LoadImageFile(path);
    if (picture.isNull()) {
        WriteLog(L"No splash: %s cannot be read", path);
        return false;
    }
    auto splash = std::make_unique<CWndSplash>();
    splash->picture_ = std::move(picture);
    splash->mainWindow_ = mainWindow.Handle();
    const ui::Rect screen = ui::ScreenRect();
    const int width = splash->picture_.width();
    const int height = splash->picture_.height();
    // Half the spare space goes to each side: a 400 wide picture on a 1920 wide screen starting at
    // 0 gets left = 760. A picture wider than the screen gives a negative offset and overhangs
    // both edges.
    const ui::Rect where = ui::Rect::FromSize(screen.left + (screen.Width() - width) / 2,
                                              screen.top + (screen.Height() - height) / 2, width, height);
    // g_open is still empty here, so on failure the local pointer frees the object and a later
    // call may try again.
    if (!splash->Create(&mainWindow, where))
        return false;
    splash->SetPaintHandler([image = splash->picture_](QPainter& painter) { painter.drawImage(0, 0, image); });
    ui::SetCursor(*splash, ui::Cursor::Arrow);
    splash->ShowWindow(ui::Show::NoActivate);
    splash->SetTimer(kCloseTimer, kShowMs);
    g_open = std::move(splash);
    // The splash sees every press first; once it is closed the filter lets everything through.
    if (ui::Application* application = ui::Application::Instance())
        application->SetMessageFilter([](ui::Window&, unsigned msg, uintptr_t, intptr_t) { return FilterAppMessage(msg); });
    return true;
}

bool CWndSplash::FilterAppMessage(unsigned msg)
{
    if (!g_open || !IsPress(msg))
        return false;
    g_open->Close();
    return true;
}

void CWndSplash::Close()
{
    // Copied to a local because the member is gone once DestroyWindow returns.
    const ui::WindowHandle mainWindow = mainWindow_;
    DestroyWindow(); // deletes this
    if (ui::Window* window = ui::FromHandle(mainWindow))
        window->Invalidate();
}

intptr_t CWndSplash::WindowProc(unsigned msg, uintptr_t wParam, intptr_t lParam)
{
    if (msg == ui::WM_TIMER && wParam == kCloseTimer) {
        Close();
        return 0;
    }
    return ui::PopupWindow::WindowProc(msg, wParam, lParam);
}

void CWndSplash::PostNcDestroy()
{
    // A splash that never reached g_open belongs to ShowSplash's local pointer and must not be
    // deleted here.
    if (g_open.get() == this)
        g_open.reset(); // deletes this; nothing of it is touched afterwards
}
