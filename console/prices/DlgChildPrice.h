#pragma once
// The price tab: the café's price plans in a tree, and the plan shown edited: its name, the
// rounding unit of a session's cost, the PC group and member group it applies to, and either a
// week grid of four hourly prices or a dynamic curve of (minutes, money) points, which the test
// dialog lists minute by minute. Only an Admin operator changes plans; the plan "Default" keeps
// its name and groups. Unsaved edits are asked about before another plan, a new one or another
// tab replaces them, and survive a save that fails.
#include <string>
#include <vector>

#include "console/main/ConsoleTab.h"
#include "console/prices/PricePlanTexts.h"
#include "framework/ui/DlgBasic.h"
#include "records/GroupInfo.h"

struct PriceInfo;

class CDlgChildPrice : public CDlgBasic, public ConsoleTab {
public:
    static constexpr int kTemplateId = 131;
    static constexpr int kMenuId = 155;
    enum ControlId : int {
        kNew = 1013,
        kDelete = 1014,
        kSave = 1015,
        kReset = 1016,
        kMemberGroup = 1024,
        kTree = 1027,
        kName = 1028,
        kPrice1 = 1029,
        kPrice2 = 1030,
        kPrice3 = 1031,
        kPrice4 = 1032,
        kAddPoint = 1047,
        kDeletePoint = 1048,
        kSavePoint = 1049,
        kTest = 1050,
        kLegend1 = 1062,
        kWeekGrid = 1076,
        kHourHeader = 1077,
        kDayColumn = 1078,
        kCurve = 1112,
        kRound = 1114,
        kTime = 1115,
        kCost = 1116,
        kPcGroup = 1200,
        kFixed = 1203,
        kDynamic = 1204,
    };
    static constexpr ui::ControlSpec kControls[] = {
        {kNew, ui::Kind::Button},
        {kDelete, ui::Kind::Button},
        {kSave, ui::Kind::Button},
        {kReset, ui::Kind::Button},
        {kMemberGroup, ui::Kind::ComboBox},
        {kTree, ui::Kind::TreeView},
        {kName, ui::Kind::Edit},
        {kPrice1, ui::Kind::Edit},
        {kPrice2, ui::Kind::Edit},
        {kPrice3, ui::Kind::Edit},
        {kPrice4, ui::Kind::Edit},
        {kAddPoint, ui::Kind::Button},
        {kDeletePoint, ui::Kind::Button},
        {kSavePoint, ui::Kind::Button},
        {kTest, ui::Kind::Button},
        {kLegend1, ui::Kind::Static},
        {kLegend1 + 1, ui::Kind::Static},
        {kLegend1 + 2, ui::Kind::Static},
        {kLegend1 + 3, ui::Kind::Static},
        {kWeekGrid, ui::Kind::Grid},
        {kHourHeader, ui::Kind::Grid},
        {kDayColumn, ui::Kind::Grid},
        {kCurve, ui::Kind::ListView},
        {kRound, ui::Kind::Edit},
        {kTime, ui::Kind::Edit},
        {kCost, ui::Kind::Edit},
        {kPcGroup, ui::Kind::ComboBox},
        {kFixed, ui::Kind::Radio},
        {kDynamic, ui::Kind::Radio},
    };
    // Menu 155: the price a painted rectangle of the week grid takes.
    static constexpr unsigned kFirstPaintCommand = 32777;
    // The colours of prices #1 to #4 (0x00BBGGRR), the week grid's legend.
    static const uint32_t kPriceColors[kPlanPrices];

    CDlgChildPrice();

    // ConsoleTab: the groups and plans read again, the plan shown reselected.
    ui::Dialog& Page() override { return *this; }
    void Refresh() override;
    // With unsaved edits: the question; Yes saves (a failed save keeps the tab), No drops them.
    bool Leave() override;

    // True when the edits shown differ from the stored plan (the operator changed something).
    [[nodiscard]] bool PriceChanged() const { return priceChanged_; }
    // The id of the plan shown, -1 for one not stored yet.
    [[nodiscard]] int CurrentPriceId() const { return currentPriceId_; }
    // The week grid's slots as shown (kNoPrice for a slot of no price).
    [[nodiscard]] WeekSlots ShownSlots() const;
    // The curve's rows in the list's order.
    [[nodiscard]] std::vector<CurveRow> CurveRows() const;

    // Validates and stores the plan shown; select: a plan just added is selected in the tree.
    bool SavePrice(bool select);

    bool PreTranslateMessage(ui::Window& target, unsigned msg, uintptr_t wParam, intptr_t lParam) override;

protected:
    bool OnInitDialog() override;
    bool OnCommand(unsigned id, unsigned code) override;
    void OnOK() override {}
    void OnCancel() override {}

private:
    // Set while the tab itself fills its controls: their change signals are not the operator's.
    class Loading;

    void CreateGrids();
    void LoadGroupCombos();
    // The cached groups into the combos, with a stored group no longer among them kept as it is.
    void FillGroupCombos(const std::wstring& pcGroup, const std::wstring& memberGroup);
    void LoadPriceTree();
    void ShowPrice();
    // The plan into the controls; a reset leaves the name edit's and the combos' state alone.
    void LoadPrice(const PriceInfo& price, bool reset);
    // True when the question allowed going on: no edits, No, or Yes with a save that worked.
    bool AskToSaveChanges();
    void NewPrice();
    void ResetPrice();
    void DeletePrice();
    void SelectTreeItem(int priceId);
    void ShowSlots(const WeekSlots& slots);
    void PaintSelectedCells(int price);
    void ShowPaintMenu();
    void AddPoint();
    void SavePoint();
    void DeletePoint();
    void ShowClickedPoint();
    // True when the point in the Time and Cost edits may be stored; else the operator is told why.
    [[nodiscard]] bool CheckPoint();
    void SortCurve();
    void ShowCurve(const std::vector<CurveRow>& rows);
    void OnEdited(int id);
    void OnModeChosen();
    void ApplyEnabling();
    void OpenTest();
    [[nodiscard]] bool IsDynamic() const;
    [[nodiscard]] std::wstring Text(int id) const;
    void SetText(int id, const std::wstring& text);

    int currentPriceId_ = -1;
    bool priceChanged_ = false;
    bool groupsLocked_ = false; // the plan "Default"
    int loading_ = 0;
    bool reselecting_ = false;
    intptr_t nextPointData_ = 0;
    std::vector<GroupInfo> pcGroups_;
    std::vector<GroupInfo> memberGroups_;
};
