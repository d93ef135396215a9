#pragma once
// The console's PC tab: every café PC with its session in a list (or as icons), kept current
// about once a second by a refresh thread while the tab is shown, the selected PC's name,
// account and remaining balance beside it, and the log area where the service's lines scroll.
// The thread reads from the service and hands copies of what it read to the window's thread,
// which merges them into the rows shown.
#include <atomic>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "console/main/BackgroundPass.h"
#include "console/main/ConsoleTab.h"
#include "console/pc/PcRows.h"
#include "framework/ui/DlgBasic.h"
#include "platform/ui/Geometry.h"

class CServiceAdmin;

class CDlgChildPC : public CDlgBasic, public ConsoleTab {
public:
    static constexpr int kTemplateId = 129;
    enum ControlId : int {
        kSplitter = 1004,
        kLog = 1005,
        kList = 1006,
        kSearchText = 1008,
        kTopUp = 1017,
        kBalance = 1023,
        kSearch = 1046,
        kPcName = 1081,
        kAccount = 1082,
        kMinutes = 1106,
        kAddMinutes = 1107,
        kMoney = 1108,
        kAddMoney = 1109,
        kFirstQuickButton = 1110,
        kLastQuickButton = 1121,
        kViews = 1196,
        kGroups = 1200,
        kManageGroups = 1201,
    };
    static constexpr ui::ControlSpec kControls[] = {
        {kSplitter, ui::Kind::Splitter},   {kLog, ui::Kind::Edit},          {kList, ui::Kind::ListView},
        {kSearchText, ui::Kind::Edit},     {kTopUp, ui::Kind::Button},      {kBalance, ui::Kind::Edit},
        {kSearch, ui::Kind::Button},       {kPcName, ui::Kind::Edit},       {kAccount, ui::Kind::Edit},
        {kMinutes, ui::Kind::Edit},        {kAddMinutes, ui::Kind::Button}, {kMoney, ui::Kind::Edit},
        {kAddMoney, ui::Kind::Button},     {kViews, ui::Kind::Tab},         {kGroups, ui::Kind::ComboBox},
        {kManageGroups, ui::Kind::Button},
    };
    enum class View { List, Graphical };
    // The log area holds at most this many characters: the text that would reach it starts anew.
    static constexpr int kLogLimit = 1048576;
    static constexpr auto kRefreshInterval = std::chrono::milliseconds(1000);

    explicit CDlgChildPC(CServiceAdmin& admin);
    ~CDlgChildPC() override;
    static CDlgChildPC* ForCatalog();

    // ConsoleTab
    ui::Dialog& Page() override { return *this; }
    // The search: one pass now with the search text and group of the controls.
    void Refresh() override;
    bool Leave() override;
    [[nodiscard]] PcCounts CountPcs() const override;
    void Stop() override;
    void SaveListWidth() override;

    [[nodiscard]] View CurrentView() const { return view_; }
    // Passes merged into the list so far (tests wait on it).
    [[nodiscard]] int MergedPasses() const { return mergedPasses_; }
    [[nodiscard]] bool IsRefreshThreadRunning() const { return refresh_.IsThreadRunning(); }
    [[nodiscard]] const IconGrid& Grid() const { return grid_; }

    intptr_t WindowProc(unsigned msg, uintptr_t wParam, intptr_t lParam) override;

protected:
    bool OnInitDialog() override;
    void OnOK() override {}
    void OnCancel() override {}

private:
    struct Filter {
        std::wstring search;
        std::wstring group; // empty: every group
        View view = View::List;
    };
    struct PassResult {
        bool failed = false;
        std::vector<PcRowData> rows;
    };

    // On the refresh thread (or any thread): reads the PCs and posts the result to the window.
    void RunPass();
    void MergeResult(const PassResult& result);
    void ReadFilter();
    void FillGroups();
    void SwitchView(View view);
    void UpdateSelectedPcFields();
    void AppendLog(const wchar_t* text);
    void SayNotBuilt(const wchar_t* what, int issue);
    void ReadGrid();
    void PlaceIcons(const PassResult& result);
    void BeginDrag(int row);
    void EndDrag();

    CServiceAdmin& admin_;
    std::wstring serverAddress_;
    std::wstring ownAddress_;
    View view_ = View::List;
    std::mutex filterLock_;
    Filter filter_;
    std::mutex resultLock_;
    std::optional<PassResult> pending_;
    std::atomic<bool> shown_{false};
    bool serverUnreachable_ = false;
    std::map<intptr_t, int> statuses_; // by PC id, of the rows shown
    int mergedPasses_ = 0;
    IconGrid grid_;
    // A dragged icon: found again by its PC id on the drop (a refresh may have moved the rows).
    bool dragging_ = false;
    intptr_t dragPc_ = 0;
    ui::Point dragStart_;
    ui::Point dragOrigin_;
    // Drops the service has not shown back yet: a pass read before the drop keeps them.
    std::map<intptr_t, std::wstring> dropped_;
    BackgroundPass refresh_;
};
