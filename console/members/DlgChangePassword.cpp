/*
 * Sets a new password for one account. The typed pair is checked locally before it is sent to the
 * database, whose message is shown whatever the outcome. The dialog closes with IDOK only on
 * result 1, so after a refusal the operator can correct the input and try again.
 */
#include "console/members/DlgChangePassword.h"

#include "console/forms/FormInput.h"
#include "framework/ui/WindowTranslation.h"
#include "records/CppSQLite3DB.h"
#include "records/MemberInfo.h"

CDlgChangePassword::CDlgChangePassword(int memberId, std::wstring account)
    : CDlgBasic(kTemplateId, kControls), memberId_(memberId), account_(std::move(account))
{
}

bool CDlgChangePassword::OnInitDialog()
{
    CDlgBasic::OnInitDialog();
    // A given account text wins. Without one the member is looked up, and a failed lookup leaves
    // the field empty.
    if (account_.empty()) {
        MemberInfo member;
        if (g_remoteDB.MemberGet(memberId_, member) == 1 && member.id != -1)
            account_ = member.account;
    }
    Control<ui::Edit>(kAccount).SetWindowText(account_);
    Control<ui::Edit>(kNewPassword).SetFocus();
    return false;
}

std::wstring CDlgChangePassword::CheckNewPassword(const std::wstring& password,
                                                  const std::wstring& confirmation)
{
    if (password.empty())
        return L"New password cannot be empty!";
    if (password != confirmation)
        return L"The new password and confirm password do not match.";
    if (HasFieldBreak(password))
        return kFieldBreakRefused;
    return {};
}

void CDlgChangePassword::OnOK()
{
    const std::wstring password = Control<ui::Edit>(kNewPassword).GetWindowText();
    const std::wstring refusal =
        CheckNewPassword(password, Control<ui::Edit>(kConfirmPassword).GetWindowText());
    if (!refusal.empty()) {
        TranslatedMessageBox(ui::MB_ICONINFORMATION, refusal);
        return;
    }
    std::wstring message;
    // The account sent is account_, settled when the dialog opened, not the text now in the
    // account field.
    const int result = g_remoteDB.MemberChangePassword(account_, L"", password, 1, message);
    TranslatedMessageBox(ui::MB_ICONINFORMATION, message);
    if (result == 1)
        EndDialog(ui::IDOK);
}
