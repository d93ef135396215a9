/*
 * Checks the password of the operator the link already knows by repeating the full login, so a
 * success also renews the session kept in the link. A refusal shows the reason and leaves the
 * dialog open.
 */
#include "console/login/DlgUnlock.h"

#include "billing/ServiceAdmin.h"
#include "console/login/OperatorLogin.h"
#include "framework/ui/WindowTranslation.h"

CDlgUnlock::CDlgUnlock(CServiceAdmin& admin) : CDlgBasic(kTemplateId, kControls), admin_(admin) {}

CDlgUnlock* CDlgUnlock::ForCatalog()
{
    static CServiceAdmin admin;
    return new CDlgUnlock(admin);
}

bool CDlgUnlock::OnInitDialog()
{
    CDlgBasic::OnInitDialog();
    Control<ui::Edit>(kAccount).SetWindowText(admin_.OperatorAccount());
    SetForegroundWindow();
    Control<ui::Edit>(kPassword).SetFocus();
    return false;
}

void CDlgUnlock::OnOK()
{
    std::wstring message;
    // The account comes from the link, not from the edit box, so text changed in the box cannot
    // switch operators.
    if (LogInOperator(admin_, admin_.OperatorAccount(), Control<ui::Edit>(kPassword).GetWindowText(),
                      message)) {
        EndDialog(ui::IDOK);
        return;
    }
    TranslatedMessageBox(ui::MB_ICONWARNING, message);
}
