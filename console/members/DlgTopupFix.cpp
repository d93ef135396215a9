/*
 * Corrects a member's balance through a single remote command. OnInitDialog only shows whose
 * account it is; OnOK parses both amounts, sends them with the member id and the operator, and
 * closes the dialog only when the reply's result is 1.
 */
#include "console/members/DlgTopupFix.h"

#include <optional>

#include "console/forms/FormInput.h"
#include "framework/ui/WindowTranslation.h"
#include "records/CppSQLite3DB.h"
#include "records/DataOperation.h"
#include "records/MemberInfo.h"

CDlgTopupFix::CDlgTopupFix(int memberId) : CDlgBasic(kTemplateId, kControls), memberId_(memberId) {}

bool CDlgTopupFix::OnInitDialog()
{
    CDlgBasic::OnInitDialog();
    MemberInfo member;
    if (g_remoteDB.MemberGet(memberId_, member) == 1 && member.id != -1)
        Control<ui::Edit>(kAccount).SetWindowText(member.account);
    Control<ui::Edit>(kCredited).SetFocus();
    return false;
}

void CDlgTopupFix::OnOK()
{
    const std::optional<float> credited = ParseDecimalText(Control<ui::Edit>(kCredited).GetWindowText());
    const std::optional<float> paid = ParseDecimalText(Control<ui::Edit>(kPaid).GetWindowText());
    // Only text that does not parse is refused; unlike in CDlgTopup, no check of the sign follows.
    if (!credited || !paid) {
        TranslatedMessageBox(ui::MB_ICONWARNING, L"Please enter valid amounts.");
        return;
    }
    // The credited amount goes before the paid one; both are floats, so a swap would still
    // compile.
    const RemoteReply reply = SendRemote(
        L"membertopupfix", RemoteArguments().Int(memberId_).Fraction(*credited).Fraction(*paid).Operator());
    TranslatedMessageBox(ui::MB_ICONINFORMATION, reply.text);
    if (reply.result == 1)
        EndDialog(ui::IDOK);
}
