/*
 * Takes the payment for limited sessions and sends one "opentime" request per PC. amountPerPc_ is
 * settled when the dialog opens; ShowFigures combines it with the typed payment into figures_,
 * fills the boxes and decides whether OK is enabled. OnOK works from the same figures_, so what is
 * sent matches what is shown.
 */
#include "console/session/DlgStartLimitSession.h"

#include "billing/TariffOperations.h"
#include "console/session/SelectionOutcome.h"
#include "console/session/ServiceRequest.h"
#include "framework/ui/WindowTranslation.h"
#include "records/CppSQLite3DB.h"
#include "records/DataOperation.h"
#include "records/PcInfo.h"

CDlgStartLimitSession::CDlgStartLimitSession(std::vector<int> pcIds, int minutes, float moneyPerPc,
                                             int status, bool paidSum)
    : CDlgBasic(kTemplateId, kControls), pcIds_(std::move(pcIds)), minutes_(minutes), moneyPerPc_(moneyPerPc),
      status_(status), paidSum_(paidSum)
{
    OnChange(kPaid, [this] { ShowFigures(); });
}

CDlgStartLimitSession* CDlgStartLimitSession::ForCatalog()
{
    return new CDlgStartLimitSession({1, 2, 3}, 0, 5.0f, PC_STATUS_MONEY_LIMIT, false);
}

bool CDlgStartLimitSession::OnInitDialog()
{
    CDlgBasic::OnInitDialog();
    const int first = pcIds_.empty() ? 0 : pcIds_.front();
    // Must be set before ShowFigures uses it. For a time limit the price is worked out for the
    // first PC only and then applied to each of the others.
    amountPerPc_ = status_ == PC_STATUS_MONEY_LIMIT ? moneyPerPc_ : PcGetCost(g_remoteDB, first, minutes_, 0);
    SetText(kCount, std::to_wstring(pcIds_.size()));
    SetText(kPcName, PcNameOf(first));
    ShowFigures();
    Control<ui::Edit>(kPaid).SetFocus();
    // False tells the dialog, by the Windows convention, that the focus was set here and is to
    // stay there.
    return false;
}

void CDlgStartLimitSession::ShowFigures()
{
    // Empty or unreadable text counts as 0.00 paid, with no message while typing.
    const float paid = ParseMoney(Control<ui::Edit>(kPaid).GetWindowText()).value_or(0.0f);
    figures_ = WorkOutLimitSession(amountPerPc_, static_cast<int>(pcIds_.size()), paid, paidSum_);
    SetText(kCost, MoneyText(paidSum_ && !figures_.perPc.empty() ? figures_.perPc.front() : amountPerPc_));
    SetText(kToPay, MoneyText(figures_.toPay));
    SetText(kReturnCharge, MoneyText(figures_.returnCharge));
    Control<ui::Button>(ui::IDOK).EnableWindow(figures_.payable && !pcIds_.empty());
}

void CDlgStartLimitSession::OnOK()
{
    ShowFigures();
    if (!figures_.payable || pcIds_.empty())
        return;
    SelectionOutcome outcome;
    for (size_t i = 0; i < pcIds_.size(); ++i) {
        // The shares are matched to the PCs by position, so perPc needs an entry for each index of
        // pcIds_.
        const float money = paidSum_ ? figures_.perPc[i] : moneyPerPc_;
        RemoteArguments arguments;
        arguments.Operator().Int(pcIds_[i]).Int(minutes_).Money(money).Int(status_);
        std::wstring message;
        if (SendToService(L"opentime", arguments, message) == 1)
            outcome.Accepted();
        else
            outcome.Refused(pcIds_[i], message, paidSum_ ? figures_.perPc[i] : amountPerPc_);
    }
    if (!outcome.AllAccepted())
        TranslatedMessageBox(ui::MB_ICONWARNING, outcome.Summary(L"Started %d of %d PCs."));
    // One started session is enough for IDOK: 1 of 3 gives IDOK, 0 of 3 gives IDCANCEL.
    EndDialog(outcome.AcceptedCount() > 0 ? ui::IDOK : ui::IDCANCEL);
}
