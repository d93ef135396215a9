/*
 * Sends the typed account and password as one login request and acts on the result. A result of 1
 * ends this dialog and posts the message that ends the lock screen around it. Any other result
 * shows the reply, and the reply for an empty password goes on to the dialog that sets a first
 * one.
 */
#include "client/lock/DlgUnlock.h"

#include "client/ClientRequests.h"
#include "client/ClientWindowMessages.h"
#include "client/WindowRequests.h"
#include "client/options/DlgChangePassword.h"
#include "framework/Translation.h"
#include "platform/AsciiCase.h"

namespace client {

namespace {

// "account|password" always fits the request's text.
constexpr int kFieldLimit = static_cast<int>(kRequestAnswerSize / 2) - 1;

} // namespace

CDlgUnlock::CDlgUnlock() : CDlgBasic(kTemplateId, kControls) {}

bool CDlgUnlock::OnInitDialog()
{
    CDlgBasic::OnInitDialog();
    // With a buffer of 1024 each field takes up to 511 characters, so both and the "|" make at
    // most 1023.
    Control<ui::Edit>(kAccount).SetLimitText(kFieldLimit);
    Control<ui::Edit>(kPassword).SetLimitText(kFieldLimit);
    Control<ui::Edit>(kAccount).SetFocus();
    return false;
}

void CDlgUnlock::ShowMessage(const std::wstring& text)
{
    Control<ui::Edit>(kMessage).SetWindowText(text);
}

void CDlgUnlock::OnOK()
{
    const std::wstring account = Control<ui::Edit>(kAccount).GetWindowText();
    const std::wstring password = Control<ui::Edit>(kPassword).GetWindowText();
    if (HoldsFieldSeparator(account) || HoldsFieldSeparator(password)) {
        ShowMessage(Translate(L"The account and the password cannot hold \"|\", TAB or line breaks."));
        return;
    }
    std::wstring reply;
    if (CurrentWindowRequests().get()->Send(kRequestLogin, account + L"|" + password, reply) == 1) {
        // Fetched before EndDialog, so that the post below does not depend on the parent link of a
        // dialog that has ended.
        ui::Window* lock = GetParent();
        EndDialog(ui::IDOK);
        if (lock)
            lock->PostMessage(WM_CLOSE_LOCK_SCREEN);
        return;
    }
    ShowMessage(reply);
    if (platform::EqualsAsciiNoCase(reply, L"Password is empty.")) {
        CDlgChangePassword firstPassword(account, true);
        if (ui::Window* lock = GetParent())
            firstPassword.DoModalInside(*lock);
        else
            firstPassword.DoModal(this);
    }
}

} // namespace client
