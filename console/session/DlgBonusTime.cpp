/*
 * Asks for a number of minutes and a reason, then sends one "addbonus" request per PC. The radio
 * buttons lead to ChooseReason, which keeps the choice in reason_; Reason turns it into text when
 * OK is pressed. OnOK checks the minutes before the first request, so a wrong number reaches no
 * PC, and gathers the answers in a SelectionOutcome.
 */
#include "console/session/DlgBonusTime.h"

#include <optional>

#include "console/forms/FormInput.h"
#include "console/session/SelectionOutcome.h"
#include "console/session/ServiceRequest.h"
#include "framework/Translation.h"
#include "framework/ui/WindowTranslation.h"
#include "platform/Format.h"
#include "records/DataOperation.h"

namespace {

// Stored in the event log as they are, in no operator's language.
constexpr const wchar_t* kInternetBreakdownText = L"Internet breakdown.";
constexpr const wchar_t* kComputerBreakdownText = L"Computer breakdown.";

} // namespace

CDlgBonusTime::CDlgBonusTime(std::vector<int> pcIds)
    : CDlgBasic(kTemplateId, kControls), pcIds_(std::move(pcIds))
{
    for (const int id : {kInternetBreakdown, kComputerBreakdown, kOther})
        OnClick(id, [this, id] { ChooseReason(id); });
}

CDlgBonusTime* CDlgBonusTime::ForCatalog()
{
    return new CDlgBonusTime({1, 2});
}

bool CDlgBonusTime::OnInitDialog()
{
    CDlgBasic::OnInitDialog();
    Control<ui::Edit>(kMinutes).SetWindowText(L"10");
    Control<ui::Button>(kInternetBreakdown).SetCheck(true);
    // Called directly so that reason_ and the disabled text box agree with the button checked
    // above.
    ChooseReason(kInternetBreakdown);
    return true;
}

void CDlgBonusTime::ChooseReason(int id)
{
    reason_ = id;
    Control<ui::Edit>(kOtherReason).EnableWindow(id == kOther);
}

std::wstring CDlgBonusTime::Reason() const
{
    switch (reason_) {
    case kInternetBreakdown:
        return kInternetBreakdownText;
    case kComputerBreakdown:
        return kComputerBreakdownText;
    default:
        return Control<ui::Edit>(kOtherReason).GetWindowText();
    }
}

void CDlgBonusTime::OnOK()
{
    const std::optional<int> minutes = ParseCountText(Control<ui::Edit>(kMinutes).GetWindowText());
    if (!minutes) {
        TranslatedMessageBox(ui::MB_ICONWARNING, L"Please enter an integer.");
        return;
    }
    if (*minutes <= 0) {
        TranslatedMessageBox(ui::MB_ICONERROR, L"Ineffective bonus time.");
        return;
    }
    // The limit is 7 * 24 * 60 = 10080 minutes, so 10080 passes and 10081 is turned down.
    if (*minutes > kMaxBonusMinutes) {
        TranslatedMessageBox(
            ui::MB_ICONWARNING,
            platform::Format(Translate(L"Please enter an integer between %d and %d.").c_str(), 1,
                             kMaxBonusMinutes));
        return;
    }
    const std::wstring reason = Reason();
    SelectionOutcome outcome;
    // A refusal does not end the loop: the PCs after it still get their request, and those before
    // it keep their minutes.
    for (const int pcId : pcIds_) {
        RemoteArguments arguments;
        arguments.Int(pcId).Int(*minutes).Text(reason).Operator();
        std::wstring message;
        if (SendToService(L"addbonus", arguments, message) == 1)
            outcome.Accepted();
        else
            outcome.Refused(pcId, message);
    }
    if (!outcome.AllAccepted())
        TranslatedMessageBox(ui::MB_ICONWARNING, outcome.Summary(L"Bonus time was given on %d of %d PCs."));
    // Closes even after refusals. If the dialog stayed open, a second OK would send the bonus
    // again to the PCs that had accepted it.
    EndDialog(ui::IDOK);
}
