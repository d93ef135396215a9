/*
 * Runs a message box whose caption counts down and which presses its own button at zero. Show
 * resets the count and hangs a timer on the box; each tick goes to OnTimer, which rewrites the
 * caption and finally closes the box.
 */
#include "framework/ui/MessageBoxDelay.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QTimer>

#include "platform/Format.h"
#include "platform/ui/MessageBox.h"

CMessageBoxDelay::CMessageBoxDelay(std::wstring caption, unsigned tickMs) : caption_(std::move(caption)), tickMs_(tickMs)
{
}

std::wstring CMessageBoxDelay::CurrentCaption() const
{
    return platform::Format(L"%s (%d)", caption_, seconds_);
}

int CMessageBoxDelay::Show(const std::wstring& text)
{
    seconds_ = kSeconds;
    // Topmost: it must show above the full-screen lock window.
    return ui::RunMessageBox(0, text, CurrentCaption(), ui::MB_OK | ui::MB_ICONINFORMATION | ui::MB_TOPMOST,
                             [this](QMessageBox& box) {
                                 // Kept so that OnTimer can reach the box; the QPointer turns null
                                 // once the box is destroyed.
                                 box_ = &box;
                                 auto* timer = new QTimer(&box); // goes with the box
                                 QObject::connect(timer, &QTimer::timeout, &box, [this] { OnTimer(); });
                                 timer->start(static_cast<int>(tickMs_));
                             });
}

void CMessageBoxDelay::OnTimer()
{
    // Ticks that arrive without a box or after zero change nothing, so the count never goes
    // negative and the close runs once.
    if (!box_ || seconds_ <= 0)
        return;
    --seconds_;
    box_->setWindowTitle(QString::fromStdWString(CurrentCaption()));
    if (seconds_ == 0 && autoClose_) {
        // Yes, then OK: whichever the box has closes it.
        for (const auto button : {QMessageBox::Yes, QMessageBox::Ok}) {
            if (QAbstractButton* close = box_->button(button)) {
                close->click();
                return;
            }
        }
        // Reached only when the box has neither button; the result is then set directly.
        box_->done(ui::IDOK);
    }
}

int MessageBoxDelay(const std::wstring& text, const std::wstring& caption)
{
    CMessageBoxDelay box(caption);
    return box.Show(text);
}
