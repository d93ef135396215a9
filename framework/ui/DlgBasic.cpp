/*
 * Runs the shared behaviour of the dialogs through window messages: opening translates the
 * controls and sets up the layout, resizing moves them by it, and a popup about to open has its
 * items enabled or greyed. In the server program that last step asks the service for its state
 * over the control channel. Messages handled here still go on to ui::Dialog.
 */
#include "framework/ui/DlgBasic.h"

#include <atomic>

#include "framework/Log.h"
#include "framework/ServiceControlClient.h"
#include "framework/ui/WindowTranslation.h"
#include "platform/ui/Desktop.h"

namespace {

std::atomic<bool> g_serverProgram{false};

} // namespace

CDlgBasic::CDlgBasic(int templateId, std::span<const ui::ControlSpec> controls) : ui::Dialog(templateId, controls) {}

void CDlgBasic::SetServerProgram(bool server)
{
    g_serverProgram = server;
}

bool CDlgBasic::OnInitDialog()
{
    // The tooltip must exist before TranslateWindow, which receives it.
    toolTip_.Create(*this);
    TranslateWindow(*this, &toolTip_);
    InitResizeLayout(layout_, *this);
    return true;
}

long CDlgBasic::AskServiceState()
{
    return g_serviceControlClient.SendControlRequest(CMD_SERVICES_STATE,
                                                     std::chrono::steady_clock::now() + kStateWait);
}

bool CDlgBasic::IsCommandEnabled(unsigned id)
{
    if (!g_serverProgram || (id != ID_SERVICE_START && id != ID_SERVICE_STOP))
        return true;
    // A popup holding both commands asks twice, each time with its own 500 ms limit. No answer
    // reads as 0, so Start is enabled; a state other than 0 or 1 greys both.
    const long state = AskServiceState();
    return id == ID_SERVICE_START ? state == 0 : state == 1;
}

void CDlgBasic::UpdateMenuCommands(ui::Menu& menu)
{
    for (int position = 0; position < menu.GetItemCount(); ++position) {
        const unsigned id = menu.GetItemId(position);
        if (id == 0 || menu.GetSubMenu(position))
            continue;
        menu.EnableItem(id, IsCommandEnabled(id));
    }
}

intptr_t CDlgBasic::WindowProc(unsigned msg, uintptr_t wParam, intptr_t lParam)
{
    switch (msg) {
    case ui::WM_SIZE:
        ApplyResizeAnchors(layout_);
        break;
    case ui::WM_INITMENUPOPUP:
        if (wParam != 0)
            UpdateMenuCommands(*reinterpret_cast<ui::Menu*>(wParam));
        break;
    case ui::WM_LBUTTONDBLCLK:
        if (folderOnDoubleClick_)
            ui::OpenWithDesktop(GetExeFolder() + L"/");
        break;
    default: break;
    }
    return ui::Dialog::WindowProc(msg, wParam, lParam);
}
