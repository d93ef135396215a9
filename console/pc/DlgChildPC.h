#pragma once
// The console's PC tab: every café PC with its session in a list (or as icons), kept current
// about once a second by a refresh thread while the tab is shown, the selected PC's name,
// account and remaining balance beside it, and the log area where the service's lines scroll.
// The thread reads from the service and hands copies of what it read to the window's thread,
// which merges them into the rows shown. The commands on the selected PCs come from the
// list's context menu, a double click, the quick buttons and the side panel.
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "console/main/BackgroundPass.h"
#include "console/main/ConsoleTab.h"
#include "console/pc/PcMenuCommands.h"
#include "console/pc/PcRows.h"
#include "console/remoteview/RemoteViewers.h"
#include "framework/NetworkHelpers.h"
#include "framework/ui/DlgBasic.h"
#include "platform/ui/Geometry.h"

class CServiceAdmin;
class SelectionOutcome;
class ViewerProcesses;
struct PcInfo;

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
        {kManageGroups, ui::Kind::Button}, {1110, ui::Kind::Button},       {1111, ui::Kind::Button},
        {1112, ui::Kind::Button},          {1113, ui::Kind::Button},        {1114, ui::Kind::Button},
        {1115, ui::Kind::Button},          {1116, ui::Kind::Button},        {1117, ui::Kind::Button},
        {1118, ui::Kind::Button},          {1119, ui::Kind::Button},        {1120, ui::Kind::Button},
        {1121, ui::Kind::Button},
    };
    static constexpr int kMenuId = 142;
    // The "PC Group" sub-menu's place in the context menu.
    static constexpr int kGroupMenuPosition = 6;
    // Checks whether a closed viewer's PC can be told to stop its VNC server.
    static constexpr unsigned kViewerTimer = 2;
    enum class View { List, Graphical };
    // The log area holds at most this many characters: the text that would reach it starts anew.
    static constexpr int kLogLimit = 1048576;
    static constexpr auto kRefreshInterval = std::chrono::milliseconds(1000);

    // The viewers of remote view are started through viewers, Wake-on-LAN packets go to the
    // target, and the clock times the viewers' stop.
    CDlgChildPC(CServiceAdmin& admin, std::unique_ptr<ViewerProcesses> viewers, WakeOnLanTarget wakeTarget = {},
                RemoteViewers::Clock clock = std::chrono::steady_clock::now);
    explicit CDlgChildPC(CServiceAdmin& admin);
    ~CDlgChildPC() override;
    static CDlgChildPC* ForCatalog();

    // ConsoleTab
    ui::Dialog& Page() override { return *this; }
    // The search: one pass now with the search text and group of the controls.
    void Refresh() override;
    bool Leave() override;
    [[nodiscard]] PcCounts CountPcs() const override;
    // The quick buttons as the setup dialogs left them.
    void ReloadSettings() override { LoadQuickButtons(); }
    // The session buttons follow the selection.
    void OnSecond() override;
    // The viewers are ended and their PCs told to stop showing their screens.
    void Stop() override;
    void SaveListWidth() override;

    // Labels and shows the quick buttons from the shared settings.
    void LoadQuickButtons();
    // The enabling rules for the selection.
    bool IsCommandEnabled(unsigned id) override;
    // Enables the side panel's session buttons and Manage PC Group by the rules.
    void UpdateCommandButtons();
    // On the main window's timer: the PCs whose viewers have closed stop their VNC servers.
    void CheckViewerClosed();

    [[nodiscard]] View CurrentView() const { return view_; }
    // Passes merged into the list so far (tests wait on it).
    [[nodiscard]] int MergedPasses() const { return mergedPasses_; }
    [[nodiscard]] bool IsRefreshThreadRunning() const { return refresh_.IsThreadRunning(); }
    [[nodiscard]] const IconGrid& Grid() const { return grid_; }

    intptr_t WindowProc(unsigned msg, uintptr_t wParam, intptr_t lParam) override;

protected:
    bool OnInitDialog() override;
    bool OnCommand(unsigned id, unsigned code) override;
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
    void ReadGrid();
    void PlaceIcons(const PassResult& result);
    void BeginDrag(int row);
    void EndDrag();
    void Sort(int column);
    void ShowLogArea(bool show);

    // A selected row's PC as the list shows it.
    struct ShownPc {
        int id = 0;
        std::wstring name;
        std::wstring address;
    };
    // The selection, in row order.
    [[nodiscard]] std::vector<int> SelectedRows() const;
    [[nodiscard]] std::vector<ShownPc> SelectedPcs() const;
    [[nodiscard]] std::vector<int> SelectedPcIds() const;
    [[nodiscard]] std::wstring RowText(int row, PcColumn column) const;
    [[nodiscard]] PcSelection CurrentSelection() const;

    // Commands (DlgChildPCCommands.cpp).
    void ShowMenu();
    void UpdateMenuTree(ui::Menu& menu);
    bool RunCommand(unsigned id);
    void OnDoubleClick();
    void DeletePcs();
    void CheckOut();
    void StartSessions(bool free);
    void WakeOnLan();
    void SendPower(unsigned command);
    void RequestRemoteView(bool viewOnly);
    void OnVncReady(uintptr_t port, intptr_t address);
    void StartMemberSession(bool adminMode);
    void SellForPc();
    void ExitClient();
    void UpdateClient();
    void GiveBonusTime();
    void MoveClient();
    void ShowProcesses();
    void SetGroup(unsigned item);
    void TopUp();
    void ManageGroups();
    void StartLimitSessionForSelection(int sourceId);
    void OnLimitEditFocus(int id, bool gained);
    // The one selected PC as the service has it; none (and the message shown) when the
    // service does not know it.
    [[nodiscard]] std::optional<PcInfo> SingleSelectedPc();
    // The outcome's summary, once, when anything was refused.
    static void ShowRefusals(const SelectionOutcome& outcome, const wchar_t* countFormat);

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
    bool sortAscending_ = true;
    bool logShown_ = true;
    WakeOnLanTarget wakeTarget_;
    std::unique_ptr<ViewerProcesses> viewerProcesses_;
    RemoteViewers viewers_;
    BackgroundPass refresh_;
};
