/*
 * Shows what is owed, checks the money typed in and then sells the order lines one by one. The
 * constructor only stores its arguments; OnInitDialog puts them into the controls. From then on
 * PaidChanged runs on each edit of the paid field and keeps the change and the OK button in step
 * with it. OnOK relies on that button state and collects the lines that sold for the caller to
 * fetch.
 */
#include "console/orders/DlgCollectPayment.h"

#include <optional>

#include "console/forms/FormInput.h"
#include "framework/Log.h"
#include "framework/Translation.h"
#include "framework/ui/WindowTranslation.h"
#include "platform/Format.h"
#include "records/CppSQLite3DB.h"

CDlgCollectPayment::CDlgCollectPayment(std::wstring amount, std::wstring member, std::wstring pc,
                                       std::vector<OrderInfo> lines)
    : CDlgBasic(kTemplateId, kControls), amount_(std::move(amount)), member_(std::move(member)),
      pc_(std::move(pc)), lines_(std::move(lines))
{
    OnChange(kPaid, [this] { PaidChanged(); });
}

bool CDlgCollectPayment::OnInitDialog()
{
    CDlgBasic::OnInitDialog();
    Control<ui::Edit>(kAmount).SetWindowText(amount_);
    Control<ui::Edit>(kMember).SetWindowText(member_);
    Control<ui::Edit>(kPc).SetWindowText(pc_);
    // Run once by hand so that OK and the change are right before anything is typed.
    PaidChanged();
    Control<ui::Edit>(kPaid).SetFocus();
    // False tells the dialog that the focus was set here, so the default focus does not replace
    // it.
    return false;
}

void CDlgCollectPayment::PaidChanged()
{
    // Nothing typed yet is no money; a text that is no number pays nothing.
    const std::wstring paidText = Control<ui::Edit>(kPaid).GetWindowText();
    const std::optional<float> paid =
        paidText.empty() ? std::optional<float>(0.0f) : ParseDecimalText(paidText);
    const std::optional<float> amount = ParseDecimalText(amount_);
    // With an amount of 12.50, paying 20 enables OK and shows 7.50; paying 10 disables it and
    // shows 0.00.
    const bool enough = paid && amount && *amount <= *paid;
    Control<ui::Button>(ui::IDOK).EnableWindow(enough);
    Control<ui::Edit>(kChange).SetWindowText(platform::Format(L"%.2f", enough ? *paid - *amount : 0.0f));
}

void CDlgCollectPayment::OnOK()
{
    // The button's state is the only check made here that the money suffices.
    if (!Control<ui::Button>(ui::IDOK).IsWindowEnabled())
        return;
    sold_.clear();
    std::wstring unsold;
    for (const OrderInfo& line : lines_) {
        std::wstring message;
        if (g_remoteDB.ProductSell(line, message) == 1) {
            sold_.push_back(line);
            continue;
        }
        WriteLog(L"*** ERROR *** %s", message);
        unsold += platform::Format(L"\n%s x %d: %s", line.name, line.count, message);
    }
    if (unsold.empty()) {
        TranslatedMessageBox(ui::MB_ICONINFORMATION, L"Payment received successfullly!");
    } else {
        TranslatedMessageBox(ui::MB_ICONWARNING,
                             Translate(L"These lines were not sold and stay unpaid:") + unsold);
    }
    // With nothing sold the dialog stays open and OK can be tried again.
    if (!sold_.empty())
        EndDialog(ui::IDOK);
}
