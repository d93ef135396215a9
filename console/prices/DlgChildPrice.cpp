/*
 * Moves a price plan between the database, one set of controls and back. Selecting a tree item
 * runs ShowPrice, which reads the record and hands it to LoadPrice; SavePrice checks the controls,
 * builds a record from them and adds or updates it. The week grid and the curve list hold their
 * own data, read back when saving, so no second copy has to be kept in step. Three members steer
 * the flow: loading_ mutes change signals, reselecting_ mutes tree signals, and priceChanged_
 * decides whether AskToSaveChanges asks. Whoever replaces the shown plan on purpose clears
 * priceChanged_ first.
 */
#include "console/prices/DlgChildPrice.h"

#include <algorithm>
#include <memory>

#include "console/forms/OperatorRights.h"
#include "console/forms/ui/TabPage.h"
#include "console/prices/DlgDyPriceTest.h"
#include "framework/Translation.h"
#include "framework/ui/ListSort.h"
#include "framework/ui/ListWidths.h"
#include "framework/ui/ResizeAnchors.h"
#include "framework/ui/WindowTranslation.h"
#include "platform/AsciiCase.h"
#include "platform/Format.h"
#include "platform/ui/Drawing.h"
#include "platform/ui/Grid.h"
#include "platform/ui/ListView.h"
#include "platform/ui/ListViewRows.h"
#include "platform/ui/Menu.h"
#include "platform/ui/Resources.h"
#include "platform/ui/TreeView.h"
#include "records/CppSQLite3DB.h"
#include "records/GroupInfo.h"
#include "records/MemberGroups.h"
#include "records/PriceInfo.h"

namespace {

// Width and height of a week slot. The hour header uses it as its width and the day column as its
// height, so both line up with the week grid only while all three share this value.
constexpr int kCell = 23;
constexpr int kHeaderHeight = 21;
constexpr int kDayWidth = 75;
constexpr int kDays = 7;
constexpr int kHours = 24;
constexpr const wchar_t* kDayNames[kDays] = {L"Sunday",   L"Monday", L"Tuesday", L"Wednesday",
                                             L"Thursday", L"Friday", L"Saturday"};
constexpr uint32_t kWhite = ui::Rgb(255, 255, 255);
// A slot of no price: the tariff charges it nothing, so it shows apart from the four prices.
constexpr uint32_t kNoPriceText = ui::Rgb(128, 128, 128);
constexpr const wchar_t* kNoPriceMark = L"-";

constexpr ui::ColumnSpec kCurveColumns[] = {
    {L"Time", ui::ColumnAlign::Left, 80},
    {L"Price", ui::ColumnAlign::Left, 80},
};
constexpr const wchar_t* kCurveWidthKey = L"DyPriceList";
constexpr const wchar_t* kDefault = L"Default";
constexpr const wchar_t* kDefaultPrice = L"0.75";
constexpr float kDefaultRound = 0.1f;
// A group the combo shows for a plan whose stored group no longer exists: kept as stored.
constexpr intptr_t kStoredGroupData = -2;

// The position in this array is the price index, 0 to 3, that the grid cells, kPriceColors and the
// paint commands also use; the operator sees it as #1 to #4.
constexpr int kPriceEdits[kPlanPrices] = {CDlgChildPrice::kPrice1, CDlgChildPrice::kPrice2,
                                          CDlgChildPrice::kPrice3, CDlgChildPrice::kPrice4};

// Ignores ASCII case, so "default" and "DEFAULT" count as the built-in name too, both for the plan
// that is locked and for the member group that is filtered out.
bool IsDefaultName(const std::wstring& name)
{
    return platform::EqualsAsciiNoCase(name, kDefault);
}

// The price index travels in the cell's data, which ShownSlots reads back when saving; the colours
// are only for show. An index outside 0 to 3 becomes kNoPrice with a grey dash on white, so
// nothing else out of range can enter the grid.
ui::Grid::Cell PriceCell(int price)
{
    if (price < 0 || price >= kPlanPrices)
        return {kNoPrice, kNoPriceMark, kNoPriceText, kWhite};
    const uint32_t color = CDlgChildPrice::kPriceColors[price];
    return {price, L"", color, color};
}

std::wstring Amount(float value)
{
    return platform::Format(L"%.2f", value);
}

// Leaves the current selection as it is when the text is not in the list, so the caller picks a
// fallback first.
void SelectInCombo(ui::ComboBox& combo, const std::wstring& text)
{
    const int found = combo.FindStringExact(-1, text);
    if (found >= 0)
        combo.SetCurSel(found);
}

} // namespace

const uint32_t CDlgChildPrice::kPriceColors[kPlanPrices] = {ui::Rgb(255, 150, 0), ui::Rgb(200, 0, 0),
                                                            ui::Rgb(0, 150, 0), ui::Rgb(50, 100, 150)};

// Counts instead of setting a flag because scopes nest: LoadPrice raises loading_ to 1, each
// SetText inside it to 2 and back to 1. With a bool the first SetText to finish would let the
// remaining control changes pass as the operator's edits.
class CDlgChildPrice::Loading {
public:
    explicit Loading(CDlgChildPrice& tab) : tab_(tab) { ++tab_.loading_; }
    ~Loading() { --tab_.loading_; }
    // A copy would lower the count a second time without having raised it.
    Loading(const Loading&) = delete;
    Loading& operator=(const Loading&) = delete;

private:
    CDlgChildPrice& tab_;
};

// Wires the controls to their handlers. The edits and combos share OnEdited, which needs the id to
// know whether the amount limit applies.
CDlgChildPrice::CDlgChildPrice() : CDlgBasic(kTemplateId, kControls)
{
    OnNotify(kTree, ui::TVN_SELCHANGED, [this](const ui::NotifyHeader&) {
        // While the tab rebuilds the tree or moves its selection itself, no plan may be loaded
        // over the one being edited.
        if (!reselecting_)
            ShowPrice();
        return intptr_t{0};
    });
    OnNotify(kWeekGrid, ui::NM_CLICK, [this](const ui::NotifyHeader&) {
        ShowPaintMenu();
        return intptr_t{0};
    });
    OnNotify(kCurve, ui::NM_CLICK, [this](const ui::NotifyHeader&) {
        ShowClickedPoint();
        return intptr_t{0};
    });
    for (const int id :
         {kName, kRound, kTime, kCost, kPrice1, kPrice2, kPrice3, kPrice4, kPcGroup, kMemberGroup})
        OnChange(id, [this, id] { OnEdited(id); });
    OnClick(kFixed, [this] { OnModeChosen(); });
    OnClick(kDynamic, [this] { OnModeChosen(); });
    OnClick(kNew, [this] { NewPrice(); });
    OnClick(kSave, [this] { (void)SavePrice(true); });
    OnClick(kDelete, [this] { DeletePrice(); });
    OnClick(kReset, [this] { ResetPrice(); });
    OnClick(kAddPoint, [this] { AddPoint(); });
    OnClick(kSavePoint, [this] { SavePoint(); });
    OnClick(kDeletePoint, [this] { DeletePoint(); });
    OnClick(kTest, [this] { OpenTest(); });
}

// The order matters: the grids exist before a plan is shown in them, and the groups are cached
// before LoadPriceTree, whose selection fills the combos from that cache. The Loading scope spans
// it all, so the setup leaves no edit marked.
bool CDlgChildPrice::OnInitDialog()
{
    const Loading loading(*this);
    CDlgBasic::OnInitDialog();
    // Only the tree is tied to the bottom edge and grows with the page's height; the other
    // controls keep their place at the top left.
    AddResizeAnchor(layout_, Control<ui::TreeView>(kTree), ANCHOR_TOP | ANCHOR_LEFT | ANCHOR_BOTTOM);
    for (ui::Window* child : GetChildren()) {
        if (child != &Control<ui::TreeView>(kTree))
            AddResizeAnchor(layout_, *child, ANCHOR_TOP | ANCHOR_LEFT);
    }
    Control<ui::TreeView>(kTree).SetImageList({ui::LoadIcon(137)});
    CreateGrids();
    // The legend is addressed as kLegend1 + index, so the ids of its four statics must stay
    // consecutive.
    for (int price = 0; price < kPlanPrices; ++price) {
        SetText(kPriceEdits[price], kDefaultPrice);
        // Black reads on the orange of price #1, white on the darker three.
        Control<ui::Static>(kLegend1 + price)
            .SetColors(price == 0 ? ui::Rgb(0, 0, 0) : kWhite, kPriceColors[price]);
    }
    auto& curve = Control<ui::ListView>(kCurve);
    const std::wstring titles = TranslateString(122);
    // The translated string carries both titles in one text, split at the bar: "A|B" gives the
    // columns A and B. Without a bar the built-in column list is used.
    if (const size_t bar = titles.find(L'|'); bar != std::wstring::npos) {
        curve.InsertColumn(0, titles.substr(0, bar));
        curve.InsertColumn(1, titles.substr(bar + 1));
    } else {
        InsertTranslatedColumns(curve, kCurveColumns);
    }
    LoadListWidths(curve, kCurveWidthKey, L"100,100");
    // Start state for when the tree stays empty and no plan sets the radios; the ApplyEnabling
    // call below then still finds a mode to go by.
    Control<ui::Button>(kFixed).SetCheck(true);
    LoadGroupCombos();
    LoadPriceTree();
    ApplyEnabling();
    return true;
}

// Rows are days from Sunday and columns are hours 0 to 23. All slots start at index 0, which is
// price #1.
void CDlgChildPrice::CreateGrids()
{
    auto& week = Control<ui::Grid>(kWeekGrid);
    week.SetSize(kDays, kHours, kCell, kCell);
    WeekSlots firstPrice;
    firstPrice.fill(0);
    ShowSlots(firstPrice);
    auto& hours = Control<ui::Grid>(kHourHeader);
    hours.SetSize(1, kHours, kCell, kHeaderHeight);
    for (int hour = 0; hour < kHours; ++hour)
        hours.SetCell(0, hour, {0, std::to_wstring(hour), 0, kWhite});
    // The two headers are grids only for their looks; disabled, they take no clicks or selection.
    hours.EnableWindow(false);
    auto& days = Control<ui::Grid>(kDayColumn);
    days.SetSize(kDays, 1, kDayWidth, kCell);
    for (int day = 0; day < kDays; ++day)
        days.SetCell(day, 0, {0, kDayNames[day], 0, kWhite});
    days.EnableWindow(false);
}

// LoadGroupCombos leaves both combos on their first entry; the plan selected by LoadPriceTree then
// puts its own groups into them, so the groups have to come first.
void CDlgChildPrice::Refresh()
{
    LoadGroupCombos();
    LoadPriceTree();
}

bool CDlgChildPrice::Leave()
{
    return AskToSaveChanges();
}

std::wstring CDlgChildPrice::Text(int id) const
{
    return GetDlgItem(id)->GetWindowText();
}

// The Loading scope makes the change signal of this write invisible to OnEdited, so text set by
// the tab neither marks the plan as changed nor triggers the amount limit.
void CDlgChildPrice::SetText(int id, const std::wstring& text)
{
    const Loading loading(*this);
    GetDlgItem(id)->SetWindowText(text);
}

bool CDlgChildPrice::IsDynamic() const
{
    return Control<ui::Button>(kDynamic).GetCheck();
}

void CDlgChildPrice::LoadGroupCombos()
{
    pcGroups_.clear();
    memberGroups_.clear();
    (void)g_remoteDB.PcGroupGetListAll(pcGroups_);
    std::vector<GroupInfo> members;
    (void)g_remoteDB.MemberGroupGetListAll(members);
    // "Default" is put in front by hand with id -1, and the loop drops any stored group of that
    // name, so it appears once and first. The admin group is left out because no plan is offered
    // for it.
    memberGroups_.push_back({-1, kDefault, L""});
    for (GroupInfo& group : members) {
        if (!IsAdminGroup(group.name) && !IsDefaultName(group.name))
            memberGroups_.push_back(std::move(group));
    }
    FillGroupCombos(L"", L"");
}

void CDlgChildPrice::FillGroupCombos(const std::wstring& pcGroup, const std::wstring& memberGroup)
{
    const Loading loading(*this);
    // Entry 0 is selected before the stored name is looked up, so an empty stored name ends on the
    // first group. A stored name missing from the list is appended with kStoredGroupData instead
    // of a group id; SavePrice reads the combo's text, so that name goes back into the record
    // unchanged.
    const auto fill = [](ui::ComboBox& combo, const std::vector<GroupInfo>& groups,
                         const std::wstring& stored) {
        combo.ResetContent();
        for (const GroupInfo& group : groups)
            combo.SetItemData(combo.AddString(group.name), group.id);
        if (!stored.empty() && combo.FindStringExact(-1, stored) < 0)
            combo.SetItemData(combo.AddString(stored), kStoredGroupData);
        combo.SetCurSel(0);
        if (!stored.empty())
            SelectInCombo(combo, stored);
    };
    fill(Control<ui::ComboBox>(kPcGroup), pcGroups_, pcGroup);
    fill(Control<ui::ComboBox>(kMemberGroup), memberGroups_, memberGroup);
}

// Rebuilds the tree and picks the plan to show: the one shown before, else the first named
// "Default" if none was stored yet, else the last. With plans 3 "Default" and 5 "Night", a
// remembered 5 selects 5, -1 selects 3, and 9, since deleted, selects 5.
void CDlgChildPrice::LoadPriceTree()
{
    const int remembered = currentPriceId_;
    auto& tree = Control<ui::TreeView>(kTree);
    std::vector<PriceInfo> prices;
    (void)g_remoteDB.PriceGetListAll(prices);
    ui::TreeItem target = nullptr;
    {
        reselecting_ = true;
        tree.DeleteAllItems();
        for (const PriceInfo& price : prices) {
            const ui::TreeItem item = tree.InsertItem(price.name, price.id, 0);
            if (price.id == remembered || (remembered == -1 && !target && IsDefaultName(price.name)))
                target = item;
            if (!target && &price == &prices.back())
                target = item;
        }
        // Clearing the selection while signals are muted makes the selection of the target below a
        // real change, which is what runs ShowPrice.
        tree.SelectItem(nullptr);
        reselecting_ = false;
    }
    if (target)
        tree.SelectItem(target);
}

// Moves only the highlight; the controls keep what they show. The selection is cleared first, so
// an id that no item carries, such as -1 for a new plan, leaves nothing selected.
void CDlgChildPrice::SelectTreeItem(int priceId)
{
    auto& tree = Control<ui::TreeView>(kTree);
    reselecting_ = true;
    tree.SelectItem(nullptr);
    for (const ui::TreeItem item : tree.GetRootItems()) {
        if (tree.GetItemData(item) == priceId)
            tree.SelectItem(item);
    }
    reselecting_ = false;
}

// SavePrice gets false because the caller is about to show something else, and selecting a plan
// just added would pull the tree away from it. After No the flag is cleared although the controls
// still hold the edits: the caller replaces them or leaves.
bool CDlgChildPrice::AskToSaveChanges()
{
    if (!priceChanged_)
        return true;
    if (TranslatedMessageBox(ui::MB_YESNO | ui::MB_ICONQUESTION,
                             L"Do you want to save the changed settings?") == ui::IDYES &&
        !SavePrice(false))
        return false;
    priceChanged_ = false;
    return true;
}

// Runs on each selection change that is not muted. The record is read before the question, so a
// plan that cannot be read leaves the current one and its edits untouched.
void CDlgChildPrice::ShowPrice()
{
    const ui::TreeItem item = Control<ui::TreeView>(kTree).GetSelectedItem();
    if (!item)
        return;
    PriceInfo price;
    if (g_remoteDB.PriceGet(static_cast<int>(Control<ui::TreeView>(kTree).GetItemData(item)), price) != 1 ||
        price.id == -1)
        return;
    // A failed save keeps the plan being edited, selected with its edits.
    if (!AskToSaveChanges()) {
        SelectTreeItem(currentPriceId_);
        return;
    }
    LoadPrice(price, false);
}

void CDlgChildPrice::LoadPrice(const PriceInfo& price, bool reset)
{
    const Loading loading(*this);
    currentPriceId_ = price.id;
    SetText(kName, price.name);
    // The lock follows the stored name, not what is typed in the name edit. A reset reloads the
    // plan already shown, so its lock stands.
    if (!reset)
        groupsLocked_ = IsDefaultName(price.name);
    FillGroupCombos(price.pcGroup, price.memberGroup);
    const float amounts[kPlanPrices] = {price.price1, price.price2, price.price3, price.price4};
    for (int index = 0; index < kPlanPrices; ++index)
        SetText(kPriceEdits[index], Amount(amounts[index]));
    ShowSlots(ReadPositionTexts(
        {price.price1Position, price.price2Position, price.price3Position, price.price4Position}));
    SetText(kRound, Amount(price.round));
    Control<ui::Button>(kFixed).SetCheck(price.dynamicEnable == 0);
    Control<ui::Button>(kDynamic).SetCheck(price.dynamicEnable != 0);
    SetText(kTime, L"");
    SetText(kCost, L"");
    // A fixed plan shows an empty list even if its record holds curve text.
    ShowCurve(price.dynamicEnable != 0 ? ReadDynamicText(price.dynamicPrice) : std::vector<CurveRow>{});
    priceChanged_ = false;
    // Has to come last: it reads the mode radios and groupsLocked_ set above.
    ApplyEnabling();
}

// A slot counts hours from Sunday 0:00, so slot 30 lands in row 30 / 24 = 1 and column 30 % 24 =
// 6, Monday at 6. ShownSlots must use the same mapping.
void CDlgChildPrice::ShowSlots(const WeekSlots& weekPrices)
{
    auto& week = Control<ui::Grid>(kWeekGrid);
    for (int slot = 0; slot < kWeekSlots; ++slot)
        week.SetCell(slot / kHours, slot % kHours, PriceCell(weekPrices[static_cast<size_t>(slot)]));
}

WeekSlots CDlgChildPrice::ShownSlots() const
{
    const auto& week = Control<ui::Grid>(kWeekGrid);
    WeekSlots weekPrices;
    for (int slot = 0; slot < kWeekSlots; ++slot)
        weekPrices[static_cast<size_t>(slot)] = week.GetCell(slot / kHours, slot % kHours).data;
    return weekPrices;
}

// Numbers the rows from 0 in their item data; nextPointData_ goes on from there, so a row added
// later gets a number no other row in the list has.
void CDlgChildPrice::ShowCurve(const std::vector<CurveRow>& rows)
{
    auto& curve = Control<ui::ListView>(kCurve);
    curve.DeleteAllItems();
    nextPointData_ = 0;
    for (const CurveRow& row : rows) {
        const int index = curve.InsertItem(curve.GetItemCount(), row.minutes);
        curve.SetItemText(index, 1, row.money);
        curve.SetItemData(index, nextPointData_++);
    }
}

std::vector<CurveRow> CDlgChildPrice::CurveRows() const
{
    const auto& curve = Control<ui::ListView>(kCurve);
    std::vector<CurveRow> rows;
    for (int row = 0; row < curve.GetItemCount(); ++row)
        rows.push_back({curve.GetItemText(row, 0), curve.GetItemText(row, 1)});
    return rows;
}

// Nothing is sent until every check has passed, and each refusal returns false with the edits
// still in place.
bool CDlgChildPrice::SavePrice(bool select)
{
    PriceInfo price;
    price.id = currentPriceId_;
    price.name = Text(kName);
    if (price.name.empty()) {
        TranslatedMessageBox(ui::MB_ICONWARNING, L"Price name cannot be empty!");
        return false;
    }
    // The four prices are checked in both modes, so a dynamic plan also needs valid ones although
    // their edits are disabled then. The negated comparison refuses zero and negative amounts
    // alike.
    float* amounts[kPlanPrices] = {&price.price1, &price.price2, &price.price3, &price.price4};
    for (int index = 0; index < kPlanPrices; ++index) {
        const std::optional<float> amount = ReadAmount(Text(kPriceEdits[index]));
        if (!amount || !(*amount > 0.0f) || *amount > kMaxPriceAmount) {
            TranslatedMessageBox(ui::MB_ICONWARNING, L"Price cannot be 0!");
            return false;
        }
        *amounts[index] = *amount;
    }
    const std::optional<float> round = ReadAmount(Text(kRound));
    // Zero is allowed, but a unit between 0 and 0.01 or below 0 is not: 0 and 0.1 pass, 0.005 and
    // -1 are refused.
    if (!round || (*round != 0.0f && *round < 0.01f) || *round > kMaxPriceAmount) {
        TranslatedMessageBox(ui::MB_ICONWARNING, L"The rounding unit must be 0 or from 0.01 to 99999!");
        return false;
    }
    price.round = *round;
    const PositionTexts positions = BuildPositionTexts(ShownSlots());
    price.price1Position = positions[0];
    price.price2Position = positions[1];
    price.price3Position = positions[2];
    price.price4Position = positions[3];
    price.dynamicEnable = IsDynamic() ? 1 : 0;
    // The curve goes into the record only in dynamic mode; the slot texts above are written in
    // both modes.
    if (IsDynamic())
        price.dynamicPrice = BuildDynamicText(CurveRows());
    price.pcGroup = Control<ui::ComboBox>(kPcGroup).GetWindowText();
    price.memberGroup = Control<ui::ComboBox>(kMemberGroup).GetWindowText();

    std::wstring message;
    // The id -1 marks a plan not stored yet and decides between adding and updating.
    const bool added = currentPriceId_ == -1;
    const int result =
        added ? g_remoteDB.PriceAddNew(price, message) : g_remoteDB.PriceUpdate(price, message);
    auto& tree = Control<ui::TreeView>(kTree);
    if (result == 1 && added) {
        // The record sent still has the id -1, so the new plan is read back by name to get the id
        // its tree item needs.
        PriceInfo stored;
        if (g_remoteDB.PriceGetListByName(price.name, stored) == 1 && stored.id != -1) {
            reselecting_ = true;
            const ui::TreeItem item = tree.InsertItem(stored.name, stored.id, 0);
            reselecting_ = false;
            if (select) {
                // Cleared before the selection, because selecting runs ShowPrice, which would
                // otherwise ask to save the plan that has just been saved. ShowPrice then also
                // sets currentPriceId_ to the new id.
                priceChanged_ = false;
                tree.SelectItem(item);
            }
        }
    } else if (result == 1) {
        for (const ui::TreeItem item : tree.GetRootItems()) {
            if (tree.GetItemData(item) == currentPriceId_)
                tree.SetItemText(item, price.name);
        }
    }
    // A failed save keeps the edits, and the question before they are replaced.
    if (result == 1)
        priceChanged_ = false;
    if (!message.empty())
        TranslatedMessageBox(result == 1 ? ui::MB_ICONINFORMATION : ui::MB_ICONWARNING, message);
    return result == 1;
}

// Clears the controls for a plan with id -1; nothing is stored until SavePrice. The question comes
// first, while the old plan is still in the controls and can be saved.
void CDlgChildPrice::NewPrice()
{
    if (!AskToSaveChanges())
        return;
    const Loading loading(*this);
    currentPriceId_ = -1;
    // The plan shown before may have been "Default", whose lock would keep the new plan's name
    // edit disabled.
    groupsLocked_ = false;
    SelectTreeItem(-1);
    SetText(kName, L"");
    for (const int id : kPriceEdits)
        SetText(id, kDefaultPrice);
    WeekSlots firstPrice;
    firstPrice.fill(0);
    ShowSlots(firstPrice);
    SetText(kRound, Amount(kDefaultRound));
    SetText(kTime, L"");
    SetText(kCost, L"");
    ShowCurve({});
    Control<ui::Button>(kFixed).SetCheck(true);
    Control<ui::Button>(kDynamic).SetCheck(false);
    // If no PC group is called "Default", FillGroupCombos appends the name, so the combo shows it
    // either way.
    FillGroupCombos(kDefault, kDefault);
    priceChanged_ = false;
    ApplyEnabling();
    Control<ui::Edit>(kName).SetFocus();
}

// Puts the stored values back without asking, since dropping the edits is the point; the flag is
// cleared first so that NewPrice does not ask either. A plan never stored, or one that can no
// longer be read, becomes an empty new plan.
void CDlgChildPrice::ResetPrice()
{
    priceChanged_ = false;
    PriceInfo price;
    if (currentPriceId_ == -1 || g_remoteDB.PriceGet(currentPriceId_, price) != 1 || price.id == -1) {
        NewPrice();
        return;
    }
    LoadPrice(price, true);
}

void CDlgChildPrice::DeletePrice()
{
    if (Text(kName).empty()) {
        TranslatedMessageBox(ui::MB_ICONWARNING, L"Price name cannot be empty!");
        return;
    }
    // The plan shown is deleted by its stored name, whatever the name edit holds now.
    PriceInfo stored;
    if (currentPriceId_ == -1 || g_remoteDB.PriceGet(currentPriceId_, stored) != 1 || stored.id == -1) {
        TranslatedMessageBox(ui::MB_ICONWARNING, L"This price is not saved yet.");
        return;
    }
    if (TranslatedMessageBox(ui::MB_YESNO | ui::MB_ICONQUESTION, L"Are you sure to delete this price?") !=
        ui::IDYES)
        return;
    // Keeps the reload below from asking to save the plan just deleted. currentPriceId_ still
    // holds the deleted id, which no item matches, so LoadPriceTree moves on to the last plan.
    priceChanged_ = false;
    std::wstring message;
    if (g_remoteDB.PriceDelete(stored.name, message) == 1)
        LoadPriceTree();
    if (!message.empty())
        TranslatedMessageBox(ui::MB_ICONINFORMATION, message);
}

// Fills the menu texts from the price edits as they stand, saved or not: 0.75 in the first edit
// gives "Price #1 [0.75]". An unreadable amount shows as 0.00. A translation of the title must
// keep %d before %.2f, the order in which the arguments are passed.
void CDlgChildPrice::ShowPaintMenu()
{
    if (!OperatorIsAdmin() || IsDynamic())
        return;
    ShowContextMenu(*this, kMenuId, [this](ui::Menu& popup) {
        const std::wstring title = Translate(L"Price #%d [%.2f]");
        for (int price = 0; price < kPlanPrices && price < popup.GetItemCount(); ++price) {
            const float amount = ReadAmount(Text(kPriceEdits[price])).value_or(0.0f);
            popup.SetItemText(price, platform::Format(title.c_str(), price + 1, amount));
        }
    });
}

void CDlgChildPrice::PaintSelectedCells(int price)
{
    auto& week = Control<ui::Grid>(kWeekGrid);
    const std::vector<ui::Point> cells = week.GetSelectedCells();
    if (cells.empty())
        return;
    // A selected cell's y is its row, the day, and its x the column, the hour, while SetCell takes
    // the row first.
    for (const ui::Point& cell : cells)
        week.SetCell(cell.y, cell.x, PriceCell(price));
    priceChanged_ = true;
}

// AddPoint and SavePoint read the optional minutes without testing them, which holds only because
// this check has passed just before. The tests run in order and the first refusal is the one
// shown.
bool CDlgChildPrice::CheckPoint()
{
    const std::wstring time = Text(kTime);
    const std::wstring cost = Text(kCost);
    const wchar_t* refusal = nullptr;
    if (time.empty())
        refusal = L"Time cannot be empty!";
    else if (cost.empty())
        refusal = L"Price cannot be empty!";
    else if (!ReadCurveMinutes(time))
        refusal = L"Time must be whole minutes from 1 to 100000!";
    else if (const std::optional<float> amount = ReadAmount(cost); !amount || !(*amount > 0.0f))
        refusal = L"Price cannot be 0!";
    if (refusal)
        TranslatedMessageBox(ui::MB_ICONERROR, refusal);
    return refusal == nullptr;
}

void CDlgChildPrice::AddPoint()
{
    if (!CheckPoint())
        return;
    // The number is written out again from its parsed value, so the search for a duplicate can
    // compare plain texts with the rows in the list.
    const std::wstring minutes = std::to_wstring(*ReadCurveMinutes(Text(kTime)));
    auto& curve = Control<ui::ListView>(kCurve);
    for (int row = 0; row < curve.GetItemCount(); ++row) {
        if (curve.GetItemText(row, 0) == minutes) {
            TranslatedMessageBox(ui::MB_ICONERROR, L"Item already exists!");
            return;
        }
    }
    const int row = curve.InsertItem(curve.GetItemCount(), minutes);
    curve.SetItemText(row, 1, Text(kCost));
    curve.SetItemData(row, nextPointData_++);
    SortCurve();
}

void CDlgChildPrice::SavePoint()
{
    if (!CheckPoint())
        return;
    auto& curve = Control<ui::ListView>(kCurve);
    const std::vector<int> selected = curve.GetSelectedRows();
    if (selected.empty())
        return;
    const std::wstring minutes = std::to_wstring(*ReadCurveMinutes(Text(kTime)));
    for (int row = 0; row < curve.GetItemCount(); ++row) {
        // The row being changed is left out of the comparison, so its money can change while its
        // time stays the same.
        if (row != selected.front() && curve.GetItemText(row, 0) == minutes) {
            TranslatedMessageBox(ui::MB_ICONERROR, L"Time already exists!");
            return;
        }
    }
    curve.SetItemText(selected.front(), 0, minutes);
    curve.SetItemText(selected.front(), 1, Text(kCost));
    SortCurve();
}

void CDlgChildPrice::DeletePoint()
{
    auto& curve = Control<ui::ListView>(kCurve);
    const std::vector<int> selected = curve.GetSelectedRows();
    if (selected.empty())
        return;
    if (TranslatedMessageBox(ui::MB_YESNO | ui::MB_ICONQUESTION, L"Are you sure to delete this item?") !=
        ui::IDYES)
        return;
    curve.DeleteItem(selected.front());
    // Removing a row changes no edit control, so OnEdited does not run and the flag is set here.
    priceChanged_ = true;
}

// Copies the selected point into the edits for SavePoint; SetText keeps this from counting as an
// edit. With no row selected the edits are emptied, with several they stay as they are.
void CDlgChildPrice::ShowClickedPoint()
{
    const auto& curve = Control<ui::ListView>(kCurve);
    const std::vector<int> selected = curve.GetSelectedRows();
    if (selected.size() > 1)
        return;
    SetText(kTime, selected.empty() ? L"" : curve.GetItemText(selected.front(), 0));
    SetText(kCost, selected.empty() ? L"" : curve.GetItemText(selected.front(), 1));
}

void CDlgChildPrice::SortCurve()
{
    ListSortInfo info;
    info.list = &Control<ui::ListView>(kCurve);
    info.column = 0;
    info.ascending = true;
    // Sorted as numbers, 90 comes before 100; as texts it would come after.
    info.type = SORT_NUMBER;
    SortListView(info);
}

void CDlgChildPrice::OnEdited(int id)
{
    if (loading_ > 0)
        return;
    priceChanged_ = true;
    // Only the money edits have the upper limit applied while typing; the rounding unit is checked
    // in SavePrice and the minutes in CheckPoint. Typing 100000 turns into 99999 at once, and the
    // signal of that replacement is muted by SetText. Zero or unreadable text is left alone here,
    // as it may be a half-typed amount.
    const bool capped =
        id == kCost || std::find(std::begin(kPriceEdits), std::end(kPriceEdits), id) != std::end(kPriceEdits);
    if (capped) {
        if (const std::optional<float> amount = ReadAmount(Text(id)); amount && *amount > kMaxPriceAmount)
            SetText(id, L"99999");
    }
}

// Radios set by LoadPrice or NewPrice are ignored here, as both call ApplyEnabling themselves once
// all controls are filled.
void CDlgChildPrice::OnModeChosen()
{
    if (loading_ > 0)
        return;
    priceChanged_ = true;
    ApplyEnabling();
}

// The mode decides which half is open: the prices and the week grid for fixed, the curve and its
// edits for dynamic. The rounding unit belongs to both. The tree is not touched, so an operator
// without admin rights can still browse the plans. Call it after any change to the mode or
// groupsLocked_.
void CDlgChildPrice::ApplyEnabling()
{
    const bool admin = OperatorIsAdmin();
    const bool dynamic = IsDynamic();
    for (const int id : {kName, kPcGroup, kMemberGroup})
        GetDlgItem(id)->EnableWindow(admin && !groupsLocked_);
    for (const int id : {kNew, kSave, kDelete, kReset, kRound, kFixed, kDynamic})
        GetDlgItem(id)->EnableWindow(admin);
    for (const int id : kPriceEdits)
        GetDlgItem(id)->EnableWindow(admin && !dynamic);
    Control<ui::Grid>(kWeekGrid).EnableWindow(admin && !dynamic);
    for (const int id : {kCurve, kTime, kCost, kAddPoint, kSavePoint, kDeletePoint})
        GetDlgItem(id)->EnableWindow(admin && dynamic);
    GetDlgItem(kTest)->EnableWindow(true);
}

// Hands over the name, the rounding text and the curve as shown, so edits can be tried out before
// they are saved.
void CDlgChildPrice::OpenTest()
{
    CDlgDyPriceTest test(Text(kName), Text(kRound), BuildDynamicText(CurveRows()));
    (void)test.DoModal(this);
}

bool CDlgChildPrice::OnCommand(unsigned id, unsigned code)
{
    // The four commands 32777 to 32780 map to price indices 0 to 3. Rights and mode are tested
    // again here, because the command is handled apart from the menu that offers it.
    if (id >= kFirstPaintCommand && id < kFirstPaintCommand + kPlanPrices) {
        if (OperatorIsAdmin() && !IsDynamic())
            PaintSelectedCells(static_cast<int>(id - kFirstPaintCommand));
        return true;
    }
    return CDlgBasic::OnCommand(id, code);
}

bool CDlgChildPrice::PreTranslateMessage(ui::Window& target, unsigned msg, uintptr_t wParam, intptr_t lParam)
{
    // Enter and Escape would close the tab's page.
    if (msg == ui::WM_KEYDOWN && (wParam == ui::VK_RETURN || wParam == ui::VK_ESCAPE))
        return true;
    return CDlgBasic::PreTranslateMessage(target, msg, wParam, lParam);
}
