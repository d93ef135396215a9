/*
 * Takes the old and new password, checks the new one locally and sends the change as a single
 * request. The account comes from the constructor or, when that is empty, from a request made as
 * the dialog opens; OnOK sends this stored account, not the text of its edit. OnOK ends the dialog
 * only when the change request returns 1.
 */
#include "client/options/DlgChangePassword.h"

#include "client/ClientRequests.h"
#include "client/WindowRequests.h"
#include "framework/Translation.h"
#include "framework/ui/WindowTranslation.h"

namespace client {

CDlgChangePassword::CDlgChangePassword(std::wstring account, bool firstPassword)
    : CDlgBasic(kTemplateId, kControls), account_(std::move(account)), firstPassword_(firstPassword)
{
}

bool CDlgChangePassword::OnInitDialog()
{
    CDlgBasic::OnInitDialog();
    if (account_.empty()) {
        std::wstring answer;
        if (CurrentWindowRequests().get()->Send(kRequestUserName, L"", answer) == 1)
            account_ = answer;
    }
    Control<ui::Edit>(kAccount).SetWindowText(account_);
    Control<ui::Edit>(kOldPassword).EnableWindow(!firstPassword_);
    Control<ui::Edit>(firstPassword_ ? kNewPassword : kOldPassword).SetFocus();
    return false;
}

void CDlgChangePassword::OnOK()
{
    const std::wstring oldPassword =
        firstPassword_ ? std::wstring() : Control<ui::Edit>(kOldPassword).GetWindowText();
    const std::wstring newPassword = Control<ui::Edit>(kNewPassword).GetWindowText();
    const std::wstring confirmation = Control<ui::Edit>(kConfirmPassword).GetWindowText();
    std::wstring refusal;
    if (newPassword.empty())
        refusal = L"New password cannot be empty!";
    else if (newPassword != confirmation)
        refusal = L"The new password and confirm password do not match.";
    else if (HoldsFieldSeparator(newPassword))
        refusal = L"A password cannot hold \"|\", TAB or line breaks.";
    if (!refusal.empty()) {
        TranslatedMessageBox(ui::MB_ICONINFORMATION, Translate(refusal));
        return;
    }
    std::wstring reply;
    // A first password leaves the middle field empty but keeps both TABs: account "guest" and new
    // password "abc" give "guest\t\tabc".
    const long result = CurrentWindowRequests().get()->Send(
        kRequestChangePassword, account_ + L"\t" + oldPassword + L"\t" + newPassword, reply);
    if (result == 1) {
        EndDialog(ui::IDOK);
        return;
    }
    TranslatedMessageBox(ui::MB_ICONINFORMATION, reply);
}

} // namespace client
