/*
 * Shows the money of one session and ends it through SendCheckOut. session_ holds the figures
 * behind the boxes: ShowCost writes them out, and the two edit handlers work out the change as the
 * operator types. The discount checkbox decides the path through OnOK: with it the entered payment
 * and note are sent, without it the cost is fetched again and, in OpenTime mode, the paid amount
 * must cover it. A check that fails leaves the dialog open with nothing sent.
 */
#include "console/session/DlgCheckOut.h"

#include "framework/Translation.h"
#include "framework/ui/WindowTranslation.h"
#include "platform/Format.h"
#include "platform/ui/MessageBox.h"

namespace {

constexpr const wchar_t* kNoNoteQuestion =
    L"You are using discount pay without a discount note! Are you sure to continue?";
constexpr const wchar_t* kNotEnoughText = L"Paid is not enough!";
constexpr const wchar_t* kCostChangedText =
    L"The cost has changed from %.2f to %.2f since the dialog opened.";

const wchar_t* PrePaidLabel(CheckOutMode mode)
{
    switch (mode) {
    case CheckOutMode::OpenTime:
        return L"Paid";
    case CheckOutMode::Member:
        return L"Balance";
    case CheckOutMode::Plain:
        break;
    }
    return L"Pre-paid";
}

} // namespace

CDlgCheckOut::CDlgCheckOut(CheckOutSession session)
    : CDlgBasic(kTemplateId, kControls), session_(std::move(session))
{
    OnClick(kDiscountPay, [this] { ApplyDiscountChoice(); });
    OnChange(kPrePaid, [this] { ShowChangeOverCost(); });
    OnChange(kRealPay, [this] { ShowChangeOverRealPay(); });
}

CDlgCheckOut* CDlgCheckOut::ForCatalog()
{
    return new CDlgCheckOut(CheckOutSession{.pcId = 1,
                                            .address = L"192.168.1.21",
                                            .pcName = L"PC-01",
                                            .status = 5,
                                            .cost = 2.5f,
                                            .mode = CheckOutMode::OpenTime,
                                            .discountAllowed = true});
}

bool CDlgCheckOut::OnInitDialog()
{
    CDlgBasic::OnInitDialog();
    SetText(kPcName, session_.pcName);
    SetText(kUserName, session_.account);
    SetText(kPrePaid, MoneyText(session_.prePaid));
    ShowCost();
    const bool member = session_.mode == CheckOutMode::Member;
    Control<ui::Static>(kChangeLabel).ShowWindow(member ? ui::Show::Hide : ui::Show::Normal);
    Control<ui::Edit>(kChange).ShowWindow(member ? ui::Show::Hide : ui::Show::Normal);
    Control<ui::Static>(kPrePaidLabel).SetWindowText(Translate(PrePaidLabel(session_.mode)));
    Control<ui::Button>(kDiscountPay)
        .ShowWindow(session_.discountAllowed ? ui::Show::Normal : ui::Show::Hide);
    Control<ui::Button>(kDiscountPay).SetCheck(false);
    // Sets the starting visibility and read-only state. It reads the checkbox, so the checkbox has
    // to be cleared first.
    ApplyDiscountChoice();
    return true;
}

void CDlgCheckOut::ShowCost()
{
    SetText(kCost, MoneyText(session_.cost));
    SetText(kRealPay, MoneyText(session_.cost));
    // Written after kRealPay, whose change handler also writes this box. Outside OpenTime mode the
    // figure is what was paid before less the cost, such as 10.00 - 2.50 = 7.50, and it can be
    // negative.
    SetText(kChange, session_.mode == CheckOutMode::OpenTime ? std::wstring()
                                                             : MoneyText(session_.prePaid - session_.cost));
    if (session_.mode == CheckOutMode::OpenTime)
        ShowChangeOverCost();
}

// The checkbox counts only while a discount is allowed, so its state has no effect when it is
// hidden.
bool CDlgCheckOut::Discounted() const
{
    return session_.discountAllowed && Control<ui::Button>(kDiscountPay).GetCheck();
}

void CDlgCheckOut::ApplyDiscountChoice()
{
    const bool discounted = Discounted();
    for (const int id : {kRealPay, kDiscountNote, kRealPayLabel, kDiscountNoteLabel})
        Control<ui::Window>(id).ShowWindow(discounted ? ui::Show::Normal : ui::Show::Hide);
    const bool openTime = session_.mode == CheckOutMode::OpenTime;
    // The paid amount can be typed only in OpenTime mode at full price. With a discount it is
    // frozen, and the change then follows kRealPay instead.
    Control<ui::Edit>(kPrePaid).SetReadOnly(!openTime || discounted);
    if (!openTime)
        return;
    // Blank until the operator edits kRealPay, whose handler fills in the change.
    if (discounted)
        SetText(kChange, L"");
    else
        ShowChangeOverCost();
}

void CDlgCheckOut::ShowChangeOverCost()
{
    const float change = ReadMoney(Text(kPrePaid)) - session_.cost;
    // The sign is taken from Cents, not from the raw float. For a cost of 2.50, a payment of 2.50
    // shows 0.00 and one of 2.00 leaves the box blank.
    SetText(kChange, Cents(change) >= 0 ? MoneyText(change) : std::wstring());
}

void CDlgCheckOut::ShowChangeOverRealPay()
{
    SetText(kChange, MoneyText(ReadMoney(Text(kPrePaid)) - ReadMoney(Text(kRealPay))));
}

bool CDlgCheckOut::CostUnchanged()
{
    // Kept aside because session_.cost is overwritten below, while the message needs both figures.
    const float shown = session_.cost;
    const float now = FetchCheckOutCost(session_.pcId);
    if (Cents(now) == Cents(shown))
        return true;
    // The new cost becomes the one to compare with, so the next OK passes unless the cost has
    // moved again.
    session_.cost = now;
    ShowCost();
    TranslatedMessageBox(ui::MB_ICONINFORMATION,
                         platform::Format(Translate(kCostChangedText).c_str(), shown, now));
    return false;
}

void CDlgCheckOut::OnOK()
{
    std::optional<CheckOutDiscount> discount;
    if (Discounted()) {
        const std::optional<float> realPay = ParseMoney(Text(kRealPay));
        if (!realPay) {
            TranslatedMessageBox(ui::MB_ICONWARNING, kInvalidMoneyText);
            return;
        }
        const std::wstring note = Text(kDiscountNote);
        // An empty note is accepted once the operator confirms it; answering no returns to the
        // dialog.
        if (note.empty() &&
            TranslatedMessageBox(ui::MB_YESNO | ui::MB_ICONQUESTION, kNoNoteQuestion) == ui::IDNO)
            return;
        // Puts the parsed amount back into the box, so that it shows the figure being sent.
        SetText(kRealPay, MoneyText(*realPay));
        discount = CheckOutDiscount{*realPay, note};
    } else {
        // Has to precede the paid check, which compares against session_.cost. If the cost moves
        // from 2.50 to 3.00, the first OK stops here with the new figures, and a second OK with
        // 2.50 still typed is refused below as not enough.
        if (!CostUnchanged())
            return;
        if (session_.mode == CheckOutMode::OpenTime) {
            const std::optional<float> paid = ParseMoney(Text(kPrePaid));
            if (!paid) {
                TranslatedMessageBox(ui::MB_ICONWARNING, kInvalidMoneyText);
                return;
            }
            if (Cents(*paid) < Cents(session_.cost)) {
                TranslatedMessageBox(ui::MB_ICONINFORMATION, kNotEnoughText);
                return;
            }
        }
    }
    std::wstring message;
    if (SendCheckOut(session_, discount, message) != 1) {
        TranslatedMessageBox(ui::MB_ICONWARNING, message);
        return;
    }
    EndDialog(ui::IDOK);
}
