#pragma once
// The base of the desktop programs' dialogs: translated with tooltips when they open, controls
// kept in place on resize through the anchors, menus greyed where the program forbids a
// command, and (only where the program allows it) the program folder opened by a double click
// on the dialog's background.
#include <chrono>
#include <span>

#include "framework/ServiceControl.h"
#include "framework/ui/ResizeAnchors.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/Menu.h"

inline constexpr unsigned ID_SERVICE_START = 32784;
inline constexpr unsigned ID_SERVICE_STOP = 32786;

class CDlgBasic : public ui::Dialog {
public:
    // How long a menu waits for the service's state before it shows.
    static constexpr std::chrono::milliseconds kStateWait{500};

    explicit CDlgBasic(int templateId, std::span<const ui::ControlSpec> controls = {});

    // The server program asks its service which service commands apply; the client program's
    // dialogs enable every command. Set once at the start of the program.
    static void SetServerProgram(bool server);

    // True when a menu item may be enabled. Server program: "Start Service" only while the
    // service is stopped (state 0), "Stop Service" only while it runs (state 1).
    virtual bool IsCommandEnabled(unsigned id);

    // The double click on the background that opens the program folder, which holds the
    // database and its secrets: off unless the program turns it on (the console's main window
    // once an operator has logged in).
    void SetFolderOnDoubleClick(bool enabled) { folderOnDoubleClick_ = enabled; }

    intptr_t WindowProc(unsigned msg, uintptr_t wParam, intptr_t lParam) override;

protected:
    bool OnInitDialog() override;
    // The service's answer to CMD_SERVICES_STATE (0 without a channel or an answer in time).
    virtual long AskServiceState();
    // Enables each plain item of the popup and greys those IsCommandEnabled refuses.
    void UpdateMenuCommands(ui::Menu& menu);

    ui::ToolTip toolTip_;
    ResizeLayoutInfo layout_;

private:
    bool folderOnDoubleClick_ = false;
};
