/*
 * Shows one toast at a time for the process. ShowNotification moves itself to the GUI thread,
 * makes the dialog, hands it to g_open, then places it, shows it and starts its close timer. A
 * click, the timer, OnOK or OnCancel destroys the window, and PostNcDestroy then frees the object,
 * after which a new toast can open. RunWhileNotificationOpen watches g_open to end the message
 * loop.
 */
#include "framework/ui/DlgNotification.h"

#include <memory>

#include <QApplication>
#include <QPainter>
#include <QTimer>

#include "platform/ui/Application.h"
#include "platform/ui/Desktop.h"
#include "platform/ui/Drawing.h"

namespace {

// How often a toast-only program looks whether its toast is still open.
constexpr int kToastPollMs = 200;

// The open toast; it owns itself until its window is gone.
std::unique_ptr<CDlgNotification> g_open;


} // namespace

CDlgNotification::CDlgNotification() : ui::Dialog(kTemplateId), font_(ui::MakeFont(L"Arial", 16))
{
}

CDlgNotification* CDlgNotification::Current()
{
    return g_open.get();
}

// With a work area ending at 1920,1040 and a text of 200 by 40, the toast starts at 1699,979,
// measures 220 by 60 and ends at 1919,1039, one pixel inside the area.
ui::Rect CDlgNotification::Placement(const ui::Rect& workArea, const ui::Size& textSize)
{
    return ui::Rect::FromSize(workArea.right - textSize.width - 21, workArea.bottom - textSize.height - 21,
                              textSize.width + 20, textSize.height + 20);
}

ui::Size CDlgNotification::MeasureText() const
{
    return ui::MeasureText(font_, text_);
}

bool CDlgNotification::OnInitDialog()
{
    ModifyStyleEx(0, ui::WS_EX_TOOLWINDOW); // no taskbar button
    return true;
}

void CDlgNotification::OnOK()
{
    DestroyWindow();
}

void CDlgNotification::OnCancel()
{
    DestroyWindow();
}

void CDlgNotification::PostNcDestroy()
{
    // The check keeps a dialog that g_open does not hold from deleting the open toast.
    if (g_open.get() == this)
        g_open.reset(); // deletes this; nothing of it is touched afterwards
}

intptr_t CDlgNotification::WindowProc(unsigned msg, uintptr_t wParam, intptr_t lParam)
{
    switch (msg) {
    case ui::WM_PAINT: {
        // Lines are drawn as they were measured, each centred.
        auto& painter = *reinterpret_cast<QPainter*>(wParam);
        const ui::Rect client = GetClientRect();
        const QRect area(0, 0, client.Width(), client.Height());
        painter.fillRect(area, ui::ToQColor(backgroundRgb_));
        painter.setFont(font_);
        painter.setPen(ui::ToQColor(textRgb_));
        painter.setBackgroundMode(Qt::TransparentMode);
        painter.drawText(area, Qt::AlignCenter, QString::fromStdWString(text_));
        return 0;
    }
    case ui::WM_ERASEBKGND: return 1;
    case ui::WM_LBUTTONDOWN: OnOK(); return 0;
    case ui::WM_TIMER:
        if (wParam == kCloseTimer) {
            OnOK();
            return 0;
        }
        break;
    default: break;
    }
    return ui::Dialog::WindowProc(msg, wParam, lParam);
}

bool ShowNotification(const std::wstring& text)
{
    if (!ui::Application::IsGuiThread()) {
        // The toast belongs to the GUI thread; a worker waits until it is up.
        bool shown = false;
        // The captured references stay valid because the call blocks until the GUI thread has run
        // it; that thread must be processing events, or the worker keeps waiting. Without an
        // application object the result is false.
        if (qApp)
            QMetaObject::invokeMethod(qApp, [&] { shown = ShowNotification(text); }, Qt::BlockingQueuedConnection);
        return shown;
    }
    if (g_open)
        return false;
    auto toast = std::make_unique<CDlgNotification>();
    toast->text_ = text;
    CDlgNotification* dialog = toast.get();
    g_open = std::move(toast);
    if (!dialog->Create(nullptr)) {
        g_open.reset();
        return false;
    }
    // The text must be set by now, since the toast is sized from its measure.
    dialog->MoveWindow(CDlgNotification::Placement(ui::WorkArea(), dialog->MeasureText()));
    dialog->ShowWindow(ui::Show::NoActivate);
    dialog->SetTimer(CDlgNotification::kCloseTimer, CDlgNotification::kCloseAfterMs);
    return true;
}

int RunWhileNotificationOpen(ui::Application& application)
{
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [] {
        // This also ends the loop at the first tick, after 200 ms, when no toast was opened.
        if (!CDlgNotification::Current())
            ui::PostQuitMessage(0);
    });
    poll.start(kToastPollMs);
    return application.Run();
}
