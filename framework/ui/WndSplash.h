#pragma once
// The splash: the program folder's splash.bmp in a captionless window centred on the screen for
// 2.5 seconds while the main window opens. The first key or mouse-button press of the program
// closes it and goes no further. At most one is open per process.
#include <QImage>

#include "platform/ui/Window.h"

class CWndSplash final : public ui::PopupWindow {
public:
    static constexpr unsigned kCloseTimer = 101;
    static constexpr unsigned kShowMs = 2500;

    // The splash flag of the command line (set by the desktop mode; on unless turned off).
    static void SetSplashWanted(bool wanted);
    // Opens the splash over the main window when it is wanted and none is open; false when no
    // splash shows (none wanted, one open already, no readable splash.bmp).
    static bool ShowSplash(ui::Window& mainWindow);
    // The program's input filter: true (the press is swallowed) when it closed the splash.
    static bool FilterAppMessage(unsigned msg);
    static CWndSplash* Current();

    intptr_t WindowProc(unsigned msg, uintptr_t wParam, intptr_t lParam) override;

protected:
    void PostNcDestroy() override;

private:
    // Closes the splash and repaints the main window.
    void Close();

    QImage picture_;
    ui::WindowHandle mainWindow_ = 0;
};
