#pragma once
// The toast: a yellow borderless window at the bottom right of the work area that closes
// after 10 seconds, on a left click, Enter or Escape. At most one is open per process.
#include <string>

#include <QFont>

#include "platform/ui/Dialog.h"

namespace ui {
class Application;
}

class CDlgNotification : public ui::Dialog {
public:
    static constexpr int kTemplateId = 134;
    static constexpr unsigned kCloseTimer = 1;
    static constexpr unsigned kCloseAfterMs = 10000;

    CDlgNotification();

    // The open toast, or null.
    static CDlgNotification* Current();
    // Where a toast for a text of the measured size goes on a work area (right and bottom
    // exclusive): 20 pixels larger than the text, 21 pixels off the area's corner.
    static ui::Rect Placement(const ui::Rect& workArea, const ui::Size& textSize);

    const std::wstring& Text() const { return text_; }
    ui::Size MeasureText() const;

    intptr_t WindowProc(unsigned msg, uintptr_t wParam, intptr_t lParam) override;

protected:
    bool OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    void PostNcDestroy() override;

private:
    friend bool ShowNotification(const std::wstring& text);

    std::wstring text_;
    uint32_t textRgb_ = 0x000000;
    uint32_t backgroundRgb_ = 0x00FFFF; // yellow
    QFont font_;
};

// False when a toast is open already or the window cannot be made; returns at once (a worker
// thread waits until the GUI thread has put the toast up).
bool ShowNotification(const std::wstring& text);

// The message loop of a program that only shows a toast: it ends once no toast is open; the
// loop's exit code.
int RunWhileNotificationOpen(ui::Application& application);
