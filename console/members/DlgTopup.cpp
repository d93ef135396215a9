/*
 * Previews a top-up for one member and then books it. OnInitDialog reads the account, the balance
 * and the price plans, and ShowNewBalance fills in the results, again on each change of the
 * amount. The preview reads the balance anew every time but keeps using the plans loaded at the
 * start. OnOK parses the amount itself and sends only that and the member id, so the new balance
 * on show is never what gets stored.
 */
#include "console/members/DlgTopup.h"

#include <ctime>

#include "billing/Tariff.h"
#include "billing/TariffOperations.h"
#include "console/forms/FormInput.h"
#include "framework/ui/ListWidths.h"
#include "framework/ui/WindowTranslation.h"
#include "platform/Format.h"
#include "platform/ui/ListView.h"
#include "platform/ui/ListViewRows.h"
#include "records/CppSQLite3DB.h"
#include "records/MemberInfo.h"

namespace {

constexpr ui::ColumnSpec kColumns[] = {
    {L"Price Name", ui::ColumnAlign::Left, 80},
    {L"Left Time", ui::ColumnAlign::Left, 80},
};
// Ties the column table to the Column enum: adding to one without the other stops the build.
static_assert(std::size(kColumns) == static_cast<size_t>(CDlgTopup::Column::Count));

constexpr const wchar_t* kInvalidAmount = L"Please enter an amount greater than 0.";

// The member's balance now; 0 when the member cannot be read.
float ReadBalance(int memberId, std::wstring* account = nullptr)
{
    MemberInfo member;
    if (g_remoteDB.MemberGet(memberId, member) != 1 || member.id == -1)
        return 0.0f;
    if (account)
        *account = member.account;
    return member.balance;
}

} // namespace

CDlgTopup::CDlgTopup(int memberId) : CDlgBasic(kTemplateId, kControls), memberId_(memberId)
{
    OnChange(kAmount, [this] { ShowNewBalance(); });
}

std::wstring CDlgTopup::FormatLeftTime(int minutes)
{
    // Hours are not split into days: 1500 minutes give "25 h 0 min", and 59 give "0 h 59 min".
    return platform::Format(L"%d h %d min", minutes / 60, minutes % 60);
}

bool CDlgTopup::OnInitDialog()
{
    CDlgBasic::OnInitDialog();
    auto& list = Control<ui::ListView>(kLeftTimes);
    InsertColumns(list, kColumns);
    LoadListWidths(list, L"TopupLeftTimeList", L"150,150");
    std::wstring account;
    const float balance = ReadBalance(memberId_, &account);
    Control<ui::Edit>(kAccount).SetWindowText(account);
    // An empty account is the sign that the member could not be read; the field then stays blank
    // instead of showing 0.00 as if it were a real balance.
    Control<ui::Edit>(kOriginalBalance)
        .SetWindowText(account.empty() ? std::wstring() : platform::Format(L"%0.2f", balance));
    (void)g_remoteDB.PriceGetListAll(prices_);
    // Has to follow the loading of prices_, since it makes one row per plan.
    ShowNewBalance();
    Control<ui::Edit>(kAmount).SetFocus();
    return false;
}

void CDlgTopup::ShowNewBalance()
{
    // An amount that is no number counts as 0.
    const float amount = ParseDecimalText(Control<ui::Edit>(kAmount).GetWindowText()).value_or(0.0f);
    const float newBalance = ReadBalance(memberId_) + amount;
    Control<ui::Edit>(kNewBalance).SetWindowText(platform::Format(L"%0.2f", newBalance));
    // The time the balance buys from now: at an hour-of-week price it depends on when it starts.
    TariffClock clock = CurrentTariffClock();
    std::vector<platform::KeyedRow> rows;
    // The key is the plan's position in prices_, which stays the same while the dialog is open, so
    // a row keeps its key from one preview to the next.
    intptr_t key = 0;
    for (const PriceInfo& price : prices_)
        rows.push_back(
            {key++, {price.name, FormatLeftTime(ComputeMoneyToTime(price, newBalance, clock.now, clock))}});
    ui::ListViewRows view(Control<ui::ListView>(kLeftTimes));
    platform::MergeRows(view, rows);
}

void CDlgTopup::OnOK()
{
    const std::optional<float> amount = ParseDecimalText(Control<ui::Edit>(kAmount).GetWindowText());
    // Stricter than the preview: text that is no number is refused here instead of counting as 0,
    // and so are zero and negative amounts.
    if (!amount || *amount <= 0.0f) {
        TranslatedMessageBox(ui::MB_ICONWARNING, kInvalidAmount);
        return;
    }
    std::wstring message;
    const int result = g_remoteDB.MemberTopup(memberId_, *amount, message);
    // The message is shown for success and failure alike; only a result of 1 closes the dialog, so
    // a failed top-up leaves the amount in place.
    TranslatedMessageBox(ui::MB_ICONINFORMATION, message);
    if (result == 1)
        EndDialog(ui::IDOK);
}
