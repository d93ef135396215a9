/*
 * Edits a short list of whole numbers kept as comma-joined text in one configuration row. Opening
 * the dialog reads the row and fills the list; adding and deleting change only the list on screen,
 * and OK joins the rows and writes them back. A derived dialog passes the control ids, key,
 * default and upper limit in Setup, and the rest happens here.
 */
#include "console/settings/DlgQuickButtonSetupBasic.h"

#include <optional>

#include "framework/TextSplit.h"
#include "framework/Translation.h"
#include "framework/ui/ListSort.h"
#include "framework/ui/WindowTranslation.h"
#include "platform/AsciiCase.h"
#include "platform/Format.h"
#include "platform/ui/ListView.h"
#include "records/CppSQLite3DB.h"
#include "records/GroupInfo.h"

namespace {

// The whole number the text holds when it is one from 1 to the most (surrounding blanks allowed).
std::optional<int> ButtonNumber(const std::wstring& text, int most)
{
    const size_t first = text.find_first_not_of(L' ');
    const size_t last = text.find_last_not_of(L' ');
    // An empty or all-blank text has no first character. Once there is one, last is valid too, so
    // the loop bounds hold.
    if (first == std::wstring::npos)
        return std::nullopt;
    long value = 0;
    for (size_t i = first; i <= last; ++i) {
        // Signs, decimal points and blanks between digits are refused here, so "+5", "2.5" and "1
        // 0" give no number.
        if (text[i] < L'0' || text[i] > L'9')
            return std::nullopt;
        value = value * 10 + (text[i] - L'0');
        // Tested after each digit, so a long text cannot overflow: with a limit of 10080,
        // "1008000" already stops at 100800.
        if (value > most)
            return std::nullopt;
    }
    // "0" and "000" pass the digit test and are refused here.
    if (value < 1)
        return std::nullopt;
    return static_cast<int>(value);
}

} // namespace

CDlgQuickButtonSetupBasic::CDlgQuickButtonSetupBasic(int templateId,
                                                     std::span<const ui::ControlSpec> controls,
                                                     const Setup& setup)
    : CDlgBasic(templateId, controls), setup_(setup)
{
    OnClick(kAdd, [this] { AddValue(); });
    OnClick(kDelete, [this] { DeleteValue(); });
    OnNotify(setup_.listId, ui::NM_CLICK, [this](const ui::NotifyHeader&) {
        ShowSelected();
        return intptr_t{0};
    });
}

std::vector<std::wstring> CDlgQuickButtonSetupBasic::ButtonValues(const std::wstring& stored)
{
    std::vector<std::wstring> values;
    for (std::wstring_view piece : SplitSkippingEmpty(stored, L',')) {
        // Pieces past the sixth are dropped, so they are also absent from the text the next OK
        // writes.
        if (values.size() == kMaxButtons)
            break;
        values.emplace_back(piece);
    }
    return values;
}

std::wstring CDlgQuickButtonSetupBasic::StoredValue(const std::vector<std::wstring>& values,
                                                    const std::wstring& defaultValue)
{
    std::wstring joined;
    for (const std::wstring& value : values)
        joined += (joined.empty() ? L"" : L",") + value;
    // Deleting every row and pressing OK therefore stores the default text, which fills the list
    // at the next opening.
    return joined.empty() ? defaultValue : joined;
}

ui::ListView& CDlgQuickButtonSetupBasic::List() const
{
    return Control<ui::ListView>(setup_.listId);
}

std::vector<std::wstring> CDlgQuickButtonSetupBasic::ShownValues() const
{
    std::vector<std::wstring> values;
    for (int row = 0; row < List().GetItemCount(); ++row)
        values.push_back(List().GetItemText(row, 0));
    return values;
}

bool CDlgQuickButtonSetupBasic::OnInitDialog()
{
    CDlgBasic::OnInitDialog();
    ui::ListView& list = List();
    list.InsertColumn(0, Translate(setup_.columnTitle), ui::ColumnAlign::Left, 100);
    GroupInfo entry;
    // A result of 1 with an id of -1 means that no row was found, so both are tested before the
    // stored text is used.
    const bool stored = g_remoteDB.ConfigGetByKey(setup_.key, entry) == 1 && entry.id != -1;
    for (const std::wstring& value : ButtonValues(stored ? entry.desc : setup_.defaultValue))
        AppendRow(value);
    return true;
}

void CDlgQuickButtonSetupBasic::AppendRow(const std::wstring& value)
{
    ui::ListView& list = List();
    // The item data comes from a counter that only grows. The row count would give a number twice
    // once a row had been deleted.
    list.SetItemData(list.InsertItem(list.GetItemCount(), value), nextItemData_++);
}

void CDlgQuickButtonSetupBasic::ShowSelected()
{
    const std::vector<int> selected = List().GetSelectedRows();
    Control<ui::Edit>(setup_.editId)
        .SetWindowText(selected.empty() ? L"" : List().GetItemText(selected.front(), 0));
}

void CDlgQuickButtonSetupBasic::AddValue()
{
    ui::ListView& list = List();
    const std::wstring typed = Control<ui::Edit>(setup_.editId).GetWindowText();
    if (list.GetItemCount() >= kMaxButtons) {
        TranslatedMessageBox(ui::MB_ICONERROR, L"You cannot make more than 6 buttons.");
        return;
    }
    if (typed.find_first_not_of(L' ') == std::wstring::npos) {
        TranslatedMessageBox(ui::MB_ICONERROR, L"Time cannot be empty!");
        return;
    }
    const std::optional<int> number = ButtonNumber(typed, setup_.maxValue);
    if (!number) {
        TranslatedMessageBox(
            ui::MB_ICONERROR,
            platform::Format(Translate(L"Enter a whole number from 1 to %d.").c_str(), setup_.maxValue));
        return;
    }
    // Written back from the number, so that "007" becomes "7" and the duplicate check below finds
    // an existing 7.
    const std::wstring value = std::to_wstring(*number);
    for (int row = 0; row < list.GetItemCount(); ++row) {
        if (platform::EqualsAsciiNoCase(list.GetItemText(row, 0), value)) {
            TranslatedMessageBox(ui::MB_ICONERROR, L"Item already exists!");
            return;
        }
    }
    AppendRow(value);
    // The new row goes in at the end and the sort moves it into place. Compared as text, "120"
    // would come before "30".
    ListSortInfo sort{.list = &list, .column = 0, .ascending = true, .type = SORT_NUMBER};
    SortListView(sort);
}

void CDlgQuickButtonSetupBasic::DeleteValue()
{
    const std::vector<int> selected = List().GetSelectedRows();
    if (selected.empty())
        return;
    if (TranslatedMessageBox(ui::MB_YESNO | ui::MB_ICONQUESTION, L"Are you sure to delete this item?") !=
        ui::IDYES)
        return;
    List().DeleteItem(selected.front());
}

void CDlgQuickButtonSetupBasic::OnOK()
{
    // When the store refuses the value, the dialog stays open with its rows, so that OK can be
    // tried again.
    if (g_remoteDB.ConfigUpdate(setup_.key, StoredValue(ShownValues(), setup_.defaultValue)) != 1) {
        TranslatedMessageBox(ui::MB_ICONERROR, L"The setting could not be stored.");
        return;
    }
    EndDialog(ui::IDOK);
}
