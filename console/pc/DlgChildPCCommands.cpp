// The PC tab's commands on the selected PCs: the context menu, the double click, the side
// panel's buttons and the quick buttons.
#include <netinet/in.h>

#include <algorithm>

#include "billing/ConsoleWindowTarget.h"
#include "billing/ServiceAdmin.h"
#include "billing/ServiceLink.h"
#include "billing/Tariff.h"
#include "console/forms/ui/TabPage.h"
#include "console/members/DlgTopup.h"
#include "console/pc/DlgChildPC.h"
#include "console/processes/DlgClientProcesses.h"
#include "console/session/DlgBonusTime.h"
#include "console/session/DlgCheckOut.h"
#include "console/session/DlgMoveClient.h"
#include "console/session/DlgStartLimitSession.h"
#include "console/session/DlgStartSession.h"
#include "console/session/PcCheckOut.h"
#include "console/session/SelectionOutcome.h"
#include "console/session/ServiceRequest.h"
#include "console/settings/DlgPCGroup.h"
#include "framework/Log.h"
#include "framework/Translation.h"
#include "framework/ui/WindowTranslation.h"
#include "platform/AsciiCase.h"
#include "platform/Format.h"
#include "platform/IniFile.h"
#include "platform/Socket.h"
#include "platform/TextCodec.h"
#include "platform/ui/Controls.h"
#include "platform/ui/ListView.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MessageBox.h"
#include "records/CppSQLite3DB.h"
#include "records/DataOperation.h"
#include "records/GroupInfo.h"
#include "records/MemberInfo.h"
#include "records/PcInfo.h"
#include "records/RecordLine.h"

namespace {

// Several commands give the same reason for leaving a PC out, so the reasons are shared here. Some
// go into a message box directly, others are stored per PC in a SelectionOutcome.
constexpr const wchar_t* kInSessionText = L"The PC is in a session.";
constexpr const wchar_t* kOwnPcText = L"This is the console's own PC.";
constexpr const wchar_t* kNoAvailablePcText = L"No available PC selected.";
constexpr const wchar_t* kNoSessionPcText = L"No PC with a session selected.";
constexpr const wchar_t* kNoMemberText = L"Getting account information has failed.";

// Offline counts as free too, so a session can be started on a PC that is offline and such a PC
// can be deleted. Every other code, checkout and maintenance included, counts as occupied.
bool IsFree(int status)
{
    return status == PC_STATUS_OFFLINE || status == PC_STATUS_AVAILABLE;
}

// The PC as the service has it; none when the service does not know it.
std::optional<PcInfo> FetchPc(int id)
{
    PcInfo pc;
    // The id is preset so that a call which reports success but leaves the record unfilled is
    // still recognised: -1 does not match the id asked for.
    pc.id = -1;
    if (g_remoteDB.PcGet(id, pc) != 1 || pc.id != id)
        return std::nullopt;
    return pc;
}

bool AskYesNo(const std::wstring& question)
{
    // Any answer but Yes counts as a no.
    return TranslatedMessageBox(ui::MB_YESNO | ui::MB_ICONQUESTION, question) == ui::IDYES;
}

// "Do you want to Shutdown this PC? [PC-07]".
std::wstring AboutPc(const wchar_t* question, const std::wstring& name)
{
    // The name is appended after the translation, so the lookup key stays the fixed question
    // whatever PC is selected.
    return Translate(question) + L" [" + name + L"]";
}

// A command word for the PC at the address: "<0>\t<address>", or the mode first.
int SendToAddress(const wchar_t* word, int first, const std::wstring& address, std::wstring& message)
{
    // The order of the calls is the order of the arguments on the wire. The return value is passed
    // on from SendToService, where 1 means accepted; message then matters to callers only for
    // other values.
    RemoteArguments arguments;
    arguments.Int(first).Text(address);
    return SendToService(word, arguments, message);
}

// Sends the request for the PC and counts the service's answer.
void CountAnswer(SelectionOutcome& outcome, const std::wstring& pcName, const wchar_t* word,
                 const RemoteArguments& arguments)
{
    // Only an answer of 1 is a success. For anything else the text the service left in message
    // becomes this PC's reason in the summary, so one refusal does not end the caller's loop.
    std::wstring message;
    if (SendToService(word, arguments, message) == 1)
        outcome.Accepted();
    else
        outcome.Refused(pcName, message);
}

bool IsMinutesSource(int id)
{
    // The answer decides whether a control's text is read as minutes or as money.
    if (id == CDlgChildPC::kAddMinutes)
        return true;
    // Minutes and money buttons alternate in the id range, as LoadQuickButtons lays them out:
    // offset 4 is the third minutes button, offset 5 the third money button.
    return id >= CDlgChildPC::kFirstQuickButton && id <= CDlgChildPC::kLastQuickButton &&
           (id - CDlgChildPC::kFirstQuickButton) % 2 == 0;
}

} // namespace

void CDlgChildPC::ShowRefusals(const SelectionOutcome& outcome, const wchar_t* countFormat)
{
    // Full success stays silent here; a command that wants to confirm success, such as
    // StartSessions, shows its own box.
    if (!outcome.AllAccepted())
        TranslatedMessageBox(ui::MB_ICONWARNING, outcome.Summary(countFormat));
}

void CDlgChildPC::ShowMenu()
{
    // The group sub-menu is built anew each time the menu opens, so it follows groups added or
    // removed since the last time.
    ShowContextMenu(*this, kMenuId, [this](ui::Menu& popup) {
        const std::vector<int> rows = SelectedRows();
        const std::wstring rowGroup = rows.size() == 1 ? RowText(rows.front(), PcColumn::Group) : L"";
        auto groups = std::make_unique<ui::Menu>();
        std::vector<GroupInfo> list;
        if (g_remoteDB.PcGroupGetListAll(list) == 1) {
            // The id range holds 2034 - 2025 + 1 = 10 items. An eleventh group would get id 2035,
            // which RunCommand does not recognise as a group item.
            const size_t shown = std::min<size_t>(list.size(), kLastGroupItem - kFirstGroupItem + 1);
            for (size_t i = 0; i < shown; ++i) {
                // The id carries only the group's position in the list. SetGroup subtracts
                // kFirstGroupItem to get the position back and looks it up in a list it fetches
                // itself.
                const unsigned id = kFirstGroupItem + static_cast<unsigned>(i);
                groups->AppendItem(id, list[i].name);
                // A tick is set for a single row only, since several rows may belong to different
                // groups.
                if (rows.size() == 1 && platform::EqualsAsciiNoCase(list[i].name, rowGroup))
                    groups->CheckItem(id, true);
            }
        }
        // The sub-menu is inserted even when the groups could not be fetched; it is then empty.
        popup.InsertPopup(kGroupMenuPosition, Translate(L"PC Group"), std::move(groups));
        popup.CheckItem(kShowLogArea, logShown_);
    });
}

// Every item is greyed by its own rule, those of the sub-menus too: a sub-menu stays open to
// the items it may run.
void CDlgChildPC::UpdateMenuTree(ui::Menu& menu)
{
    UpdateMenuCommands(menu);
    for (int position = 0; position < menu.GetItemCount(); ++position) {
        // An ordinary item has no sub-menu and gives null, which ends the recursion on that
        // branch.
        if (ui::Menu* sub = menu.GetSubMenu(position))
            UpdateMenuTree(*sub);
    }
}

bool CDlgChildPC::OnCommand(unsigned id, unsigned code)
{
    // The two limit edits are handled on focus changes, not on typing, so their unit text is
    // removed and put back around each edit.
    if ((id == kMinutes || id == kMoney) && (code == ui::EN_SETFOCUS || code == ui::EN_KILLFOCUS)) {
        OnLimitEditFocus(static_cast<int>(id), code == ui::EN_SETFOCUS);
        return true;
    }
    // Menu items and button clicks arrive with code 0. Other notifications, and ids RunCommand
    // does not know, go on to the base class.
    if (code == 0 && RunCommand(id))
        return true;
    return CDlgBasic::OnCommand(id, code);
}

bool CDlgChildPC::RunCommand(unsigned id)
{
    // Returning false hands the id back to OnCommand; true means it was dealt with, even if
    // nothing was done. The numeric range is only a first filter: it has gaps, and ids in them
    // reach the default case below.
    const bool groupItem = id >= kFirstGroupItem && id <= kLastGroupItem;
    if (!groupItem && (id < kDeletePcs || id > kStartPrepaid))
        return false;
    // A command that arrives while its rule forbids it (the selection changed) does nothing.
    if (!IsCommandEnabled(id))
        return true;
    // Group items are a range of ids and not single values, so they are taken out before the
    // switch.
    if (groupItem) {
        SetGroup(id);
        return true;
    }
    switch (id) {
    case kDeletePcs: DeletePcs(); break;
    case kCheckOut: CheckOut(); break;
    case kStartPostpaid: StartSessions(false); break;
    case kStartFree: StartSessions(true); break;
    case kWakeOnLan: WakeOnLan(); break;
    case kShutdown:
    case kReboot:
    case kLogoff: SendPower(id); break;
    case kRemoteControl: RequestRemoteView(false); break;
    case kRemoteMonitor: RequestRemoteView(true); break;
    case kStartMember: StartMemberSession(false); break;
    case kStartAdmin: StartMemberSession(true); break;
    case kOrders: SellForPc(); break;
    case kExitClient: ExitClient(); break;
    case kUpdateClient: UpdateClient(); break;
    case kBonusTime: GiveBonusTime(); break;
    case kMoveClient: MoveClient(); break;
    case kShowProcesses: ShowProcesses(); break;
    case kStartPrepaid: StartLimitSessionForSelection(kStartPrepaid); break;
    case kShowLogArea:
        ShowLogArea(!logShown_);
        // logShown_ is read again after ShowLogArea, so the saved value is the state that call
        // left behind.
        platform::WriteIniString(GetLocalSettingsFile(), L"Config", L"ShowLogArea", logShown_ ? L"1" : L"0");
        break;
    default: return false;
    }
    return true;
}

std::optional<PcInfo> CDlgChildPC::SingleSelectedPc()
{
    // An empty result has two causes: not exactly one PC is selected, which passes silently, or
    // the service does not know the PC, which has already been reported. Callers can therefore
    // just return.
    const std::vector<int> ids = SelectedPcIds();
    if (ids.size() != 1)
        return std::nullopt;
    std::optional<PcInfo> pc = FetchPc(ids.front());
    if (!pc)
        TranslatedMessageBox(ui::MB_ICONWARNING, kNoClientText);
    return pc;
}

void CDlgChildPC::OnDoubleClick()
{
    const std::vector<int> ids = SelectedPcIds();
    if (ids.empty())
        return;
    // The status comes from the service and not from the row, which may be out of date. The first
    // selected PC decides which question is asked, but CheckOut and StartSessions then work on the
    // whole selection.
    const std::optional<PcInfo> pc = FetchPc(ids.front());
    if (!pc)
        return;
    if (!IsFree(pc->status)) {
        if (AskYesNo(L"Do you want to checkout the current session?"))
            CheckOut();
    } else if (AskYesNo(L"Do you want to start a new Postpaid Session?")) {
        StartSessions(false);
    }
}

void CDlgChildPC::DeletePcs()
{
    const std::vector<ShownPc> selected = SelectedPcs();
    if (selected.empty() || !AskYesNo(L"Are you sure to delete these PCs?"))
        return;
    std::vector<PcInfo> pcs;
    // The records are fetched once, after the operator has confirmed, so the check for running
    // sessions uses statuses that did not age while the question was open.
    if (g_remoteDB.PcGetListAll(pcs) != 1) {
        TranslatedMessageBox(ui::MB_ICONWARNING, kConnectFailedText);
        return;
    }
    SelectionOutcome outcome;
    for (const ShownPc& shown : selected) {
        const auto pc =
            std::find_if(pcs.begin(), pcs.end(), [&](const PcInfo& known) { return known.id == shown.id; });
        // The end test has to come first, because the iterator may not be dereferenced for a PC
        // missing from the list. The same test then picks the reason.
        if (pc == pcs.end() || !IsFree(pc->status)) {
            outcome.Refused(shown.name, pc == pcs.end() ? kNoClientText : kInSessionText);
            continue;
        }
        RemoteArguments arguments;
        // The operator follows the id here, whereas startsession and exitclient take the operator
        // first.
        CountAnswer(outcome, shown.name, L"pcdelete", arguments.Int(shown.id).Operator());
    }
    ShowRefusals(outcome, L"Deleted %d of %d PCs.");
    Refresh();
}

void CDlgChildPC::CheckOut()
{
    int withSession = 0;
    for (const int id : SelectedPcIds()) {
        // Each PC is prepared just before its own dialog, so time spent in one dialog does not
        // make the next PC's figures stale. A failure is reported and the loop goes on with the
        // next PC.
        CheckOutSession session;
        std::wstring message;
        if (PrepareCheckOut(id, session, message) != 1) {
            TranslatedMessageBox(ui::MB_ICONWARNING, message);
            continue;
        }
        if (IsFree(session.status))
            continue;
        ++withSession;
        // The session is moved into the dialog, so its status has to be tested before this point.
        CDlgCheckOut dialog(std::move(session));
        (void)dialog.DoModal(this);
    }
    // The counter stands for dialogs opened, not for check-outs completed: cancelling a dialog
    // does not bring up this message. An empty selection ends here too.
    if (withSession == 0)
        TranslatedMessageBox(ui::MB_ICONINFORMATION, kNoSessionPcText);
    Refresh();
}

void CDlgChildPC::StartSessions(bool free)
{
    const std::vector<ShownPc> selected = SelectedPcs();
    SelectionOutcome outcome;
    for (size_t i = 0; i < selected.size(); ++i) {
        const std::optional<PcInfo> pc = FetchPc(selected[i].id);
        // A PC that is unknown or occupied is only skipped, and the loop continues; a refusal by
        // the service further down ends it.
        if (!pc || !IsFree(pc->status)) {
            outcome.Refused(selected[i].name, pc ? kInSessionText : kNoClientText);
            continue;
        }
        RemoteArguments arguments;
        // The third argument tells a free session (1) from a postpaid one (0).
        arguments.Operator().Int(pc->id).Int(free ? 1 : 0).Text(L"");
        std::wstring message;
        if (SendToService(L"startsession", arguments, message) == 1) {
            outcome.Accepted();
            continue;
        }
        // The service's refusal stops the command: the PCs after it are not tried.
        outcome.Refused(selected[i].name, message);
        // With five PCs selected and a refusal at i = 1, the count is 5 - 1 - 1 = 3 PCs not tried.
        outcome.NotTried(static_cast<int>(selected.size() - i - 1));
        break;
    }
    // The empty selection is tested first, so that an outcome without PCs is reported neither as a
    // success nor as a refusal.
    if (selected.empty())
        TranslatedMessageBox(ui::MB_ICONINFORMATION, kNoAvailablePcText);
    else if (outcome.AllAccepted())
        TranslatedMessageBox(ui::MB_ICONINFORMATION, L"Session was started successfully.");
    else
        ShowRefusals(outcome, L"Started %d of %d PCs.");
    Refresh();
}

void CDlgChildPC::WakeOnLan()
{
    const std::vector<ShownPc> selected = SelectedPcs();
    SelectionOutcome outcome;
    for (size_t i = 0; i < selected.size(); ++i) {
        const std::optional<PcInfo> pc = FetchPc(selected[i].id);
        // Unlike in StartSessions, a PC the service does not return ends the run at once, and the
        // rest are counted as not tried.
        if (!pc) {
            outcome.Refused(selected[i].name, kNoClientText);
            outcome.NotTried(static_cast<int>(selected.size() - i - 1));
            break;
        }
        // The packet goes out from the console itself and not through a service command. Accepted
        // therefore means sent, not that the PC woke up.
        if (SendWakeOnLan(pc->mac, wakeTarget_))
            outcome.Accepted();
        else
            outcome.Refused(selected[i].name, L"The PC has no MAC address to wake it by.");
    }
    ShowRefusals(outcome, L"Wake-on-LAN was sent to %d of %d PCs.");
}

void CDlgChildPC::SendPower(unsigned command)
{
    const std::vector<ShownPc> selected = SelectedPcs();
    if (selected.empty())
        return;
    const wchar_t* question = command == kShutdown ? L"Do you want to Shutdown this PC?"
                              : command == kReboot ? L"Do you want to Reboot this PC?"
                                                   : L"Do you want to Logoff this PC?";
    // The question names just the first PC, although a yes applies to the whole selection.
    if (!AskYesNo(AboutPc(question, selected.front().name)))
        return;
    // The mode is what the service reads: 1 shuts down, 2 reboots and 0 logs off.
    const int mode = command == kShutdown ? 1 : command == kReboot ? 2 : 0;
    SelectionOutcome outcome;
    for (const ShownPc& pc : selected) {
        // IsPcCommandEnabled blocks the console's own PC only when it is the single row selected.
        // In a larger selection it gets this far and has to be left out here, or the console would
        // shut itself down.
        if (IsLocalHostAddress(pc.address)) {
            outcome.Refused(pc.name, kOwnPcText);
            continue;
        }
        // The PC's screen is no longer shown to anyone before it goes down.
        if (command != kLogoff) {
            // The answer to the stop word is ignored: the power command is sent even if the screen
            // could not be stopped.
            std::wstring message;
            (void)SendToAddress(L"cmdvncstop", 0, pc.address, message);
        }
        RemoteArguments arguments;
        CountAnswer(outcome, pc.name, L"cmdshutdown", arguments.Int(mode).Text(pc.address));
    }
    ShowRefusals(outcome, L"The command was sent to %d of %d PCs.");
}

void CDlgChildPC::RequestRemoteView(bool viewOnly)
{
    const std::vector<ShownPc> selected = SelectedPcs();
    if (selected.empty())
        return;
    // Just the first selected PC is viewed, which is why the enabling rule looks at
    // firstOwnAddress.
    const std::wstring& address = selected.front().address;
    // The request is noted before the word is sent, so that the answer arriving in OnVncReady can
    // be matched to it.
    viewers_.Requested(address, viewOnly);
    std::wstring message;
    if (SendToAddress(viewOnly ? L"cmdvncmonitor" : L"cmdvnc", 0, address, message) != 1)
        TranslatedMessageBox(ui::MB_ICONWARNING, message);
}

void CDlgChildPC::OnVncReady(uintptr_t port, intptr_t address)
{
    in_addr ip{};
    // The message parameter holds an IPv4 address as in_addr stores it, in network byte order, so
    // it is assigned without swapping. The dotted form is needed because viewers_ got the address
    // as text in RequestRemoteView.
    ip.s_addr = static_cast<in_addr_t>(address);
    const std::wstring dotted = platform::FromUtf8(platform::AddressText(ip));
    switch (viewers_.Ready(dotted, static_cast<int>(port))) {
    case ViewerStart::Open:
        break;
    case ViewerStart::Failed:
        // The operator asked for this screen and would otherwise wait for a window that never comes.
        TranslatedMessageBox(
            ui::MB_ICONERROR,
            platform::Format(Translate(L"The remote viewer %s could not be started for %s.").c_str(),
                             viewers_.Program(), dotted));
        break;
    // These two outcomes are only logged, so an announcement nobody asked for does not interrupt
    // the operator with a box.
    case ViewerStart::NotAsked:
    case ViewerStart::Refused:
        WriteLog(L"No viewer was opened for the screen of %s", dotted);
        break;
    }
}

void CDlgChildPC::StartMemberSession(bool adminMode)
{
    const std::optional<PcInfo> pc = SingleSelectedPc();
    if (!pc)
        return;
    // Administrator mode needs an available PC. For a member the test is wider than the menu rule,
    // which wants a free PC: by the fetched status, open time, limited sessions and checkout pass
    // as well.
    const bool allowed = adminMode ? pc->status == PC_STATUS_AVAILABLE
                                   : pc->status != PC_STATUS_MEMBER_SESSION &&
                                         pc->status != PC_STATUS_MAINTENANCE &&
                                         pc->status != PC_STATUS_FREE_SESSION;
    if (!allowed) {
        TranslatedMessageBox(ui::MB_ICONINFORMATION, kInSessionText);
        return;
    }
    CDlgStartSession dialog(pc->id, adminMode);
    (void)dialog.DoModal(this);
    Refresh();
}

void CDlgChildPC::SellForPc()
{
    const std::optional<PcInfo> pc = SingleSelectedPc();
    if (!pc)
        return;
    // The parent gets the PC name and the account in one text, such as "PC-07|guest"; without a
    // login the part after the bar is empty.
    const std::wstring target = pc->name + L"|" + pc->loginAccount;
    // The pointer refers to the local string and dies with this method. The message has to be
    // sent, not posted, and the receiver must copy whatever it keeps.
    if (ui::Window* parent = GetParent())
        (void)parent->SendMessage(WM_SELL_FOR_MEMBER, 0, reinterpret_cast<intptr_t>(target.c_str()));
}

void CDlgChildPC::ExitClient()
{
    const std::optional<PcInfo> pc = SingleSelectedPc();
    // The menu rule judged the row's status text; this repeats the check on the service's record,
    // in case the PC has changed since the last refresh.
    if (!pc || pc->status != PC_STATUS_AVAILABLE)
        return;
    RemoteArguments arguments;
    arguments.Operator().Int(pc->id);
    std::wstring message;
    if (SendToService(L"exitclient", arguments, message) != 1)
        TranslatedMessageBox(ui::MB_ICONWARNING, message);
}

void CDlgChildPC::UpdateClient()
{
    const std::optional<PcInfo> pc = SingleSelectedPc();
    if (!pc || pc->status == PC_STATUS_OFFLINE)
        return;
    // The own-address test runs after the question, so a yes for the console's own PC ends here
    // without a command being sent.
    if (!AskYesNo(AboutPc(L"Do you want to update client to this PC?", pc->name)) || IsLocalHostAddress(pc->ip))
        return;
    std::wstring message;
    if (SendToAddress(L"cmdupdateclient", 0, pc->ip, message) != 1)
        TranslatedMessageBox(ui::MB_ICONWARNING, message);
}

void CDlgChildPC::GiveBonusTime()
{
    std::vector<int> inSession;
    for (const int id : SelectedPcIds()) {
        const std::optional<PcInfo> pc = FetchPc(id);
        // PCs that are unknown, free or under maintenance drop out without a message. The rest
        // share one dialog, so the operator enters the bonus once for all of them.
        if (pc && !IsFree(pc->status) && pc->status != PC_STATUS_MAINTENANCE)
            inSession.push_back(id);
    }
    if (inSession.empty()) {
        TranslatedMessageBox(ui::MB_ICONINFORMATION, kNoSessionPcText);
        return;
    }
    CDlgBonusTime dialog(std::move(inSession));
    (void)dialog.DoModal(this);
    Refresh();
}

void CDlgChildPC::MoveClient()
{
    const std::vector<int> ids = SelectedPcIds();
    if (ids.empty())
        return;
    // The record itself is not used; the fetch only makes sure the service still knows the PC
    // before the dialog opens with its id.
    if (!FetchPc(ids.front())) {
        TranslatedMessageBox(ui::MB_ICONWARNING, kNoClientText);
        return;
    }
    CDlgMoveClient dialog(ids.front());
    (void)dialog.DoModal(this);
    Refresh();
}

void CDlgChildPC::ShowProcesses()
{
    const std::vector<int> ids = SelectedPcIds();
    if (ids.empty())
        return;
    CDlgClientProcesses dialog(ids.front());
    (void)dialog.DoModal(this);
}

void CDlgChildPC::SetGroup(unsigned item)
{
    std::vector<GroupInfo> groups;
    // RunCommand has already checked the range, so the subtraction cannot wrap: item 2027 gives
    // index 2.
    const size_t index = item - kFirstGroupItem;
    // The list may have become shorter since the menu was shown; an index past its end changes
    // nothing.
    if (g_remoteDB.PcGroupGetListAll(groups) != 1 || index >= groups.size())
        return;
    SelectionOutcome outcome;
    for (const ShownPc& pc : SelectedPcs()) {
        RemoteArguments arguments;
        // The service is given the group's name, not its id.
        CountAnswer(outcome, pc.name, L"pcupdategroup", arguments.Int(pc.id).Text(groups[index].name).Operator());
    }
    ShowRefusals(outcome, L"The PC group was set on %d of %d PCs.");
    Refresh();
}

void CDlgChildPC::TopUp()
{
    // The account comes from the side panel's edit and not from the selected row. The preset id of
    // -1 catches a lookup that reports success without filling the record.
    const std::wstring account = Control<ui::Edit>(kAccount).GetWindowText();
    MemberInfo member;
    member.id = -1;
    if (account.empty() || g_remoteDB.MemberGetListByName(account, member) != 1 || member.id < 0) {
        TranslatedMessageBox(ui::MB_ICONWARNING, kNoMemberText);
        return;
    }
    CDlgTopup dialog(member.id);
    (void)dialog.DoModal(this);
    // Only the panel's fields are renewed; the PC list is not reloaded.
    UpdateSelectedPcFields();
}

void CDlgChildPC::ManageGroups()
{
    CDlgPCGroup dialog;
    (void)dialog.DoModal(this);
    auto& groups = Control<ui::ComboBox>(kGroups);
    const int selected = groups.GetCurSel();
    // The selection is remembered by group id, because the dialog can add or remove groups and
    // FillGroups rebuilds the box, which may shift the positions. If the group is gone, no entry
    // matches and the selection FillGroups left stays.
    const intptr_t groupId = selected >= 0 ? groups.GetItemData(selected) : -1;
    FillGroups();
    for (int entry = 0; entry < groups.GetCount(); ++entry) {
        if (groups.GetItemData(entry) == groupId)
            groups.SetCurSel(entry);
    }
    Refresh();
}

void CDlgChildPC::StartLimitSessionForSelection(int sourceId)
{
    const bool prepaid = sourceId == kStartPrepaid;
    const bool minutes = !prepaid && IsMinutesSource(sourceId);
    // For a limited session exactly one of the two gets a value; for a prepaid one both stay empty
    // and the dialog receives zeros.
    std::optional<int> limitMinutes;
    std::optional<float> limitMoney;
    if (!prepaid) {
        // The add buttons read the edit beside them, while a quick button is its own source: its
        // caption, such as "60 Min", is the value. Changing how captions are written therefore
        // changes what is sold.
        const int textId = sourceId == kAddMinutes ? kMinutes : sourceId == kAddMoney ? kMoney : sourceId;
        const std::wstring text = Control<ui::Window>(textId).GetWindowText();
        if (minutes)
            limitMinutes = LimitMinutes(text);
        else
            limitMoney = LimitMoney(text);
        // The kind not asked for is empty anyway, so this is true exactly when the text did not
        // give a valid limit.
        if (!limitMinutes && !limitMoney) {
            TranslatedMessageBox(
                ui::MB_ICONWARNING,
                minutes ? platform::Format(Translate(L"Please enter an integer between %d and %d.").c_str(), 1,
                                           kMaxTariffMinutes)
                        : platform::Format(Translate(L"Please enter an amount between %.2f and %.2f.").c_str(),
                                           0.01, static_cast<double>(kMoneyLimit)));
            return;
        }
    }
    // The first PC taken fixes the PC group; PCs of other groups are left out.
    std::vector<int> taken;
    std::wstring group;
    for (const int id : SelectedPcIds()) {
        const std::optional<PcInfo> pc = FetchPc(id);
        if (!pc || !TakesLimitedSession(pc->status))
            continue;
        // With PC-01 in "VIP", PC-02 in "Hall" and PC-03 in "vip" selected, PC-01 sets the group,
        // PC-02 is left out and PC-03 is taken, as case is ignored. A PC skipped for its status
        // does not set the group.
        if (taken.empty())
            group = pc->group;
        else if (!platform::EqualsAsciiNoCase(pc->group, group))
            continue;
        taken.push_back(id);
    }
    if (taken.empty()) {
        TranslatedMessageBox(ui::MB_ICONINFORMATION, kNoAvailablePcText);
        return;
    }
    // The prepaid command comes here with minutes false, so it passes the money status with a zero
    // amount; the last argument is what sets it apart.
    CDlgStartLimitSession dialog(std::move(taken), limitMinutes.value_or(0), limitMoney.value_or(0.0f),
                                 minutes ? PC_STATUS_TIME_LIMIT : PC_STATUS_MONEY_LIMIT, prepaid);
    (void)dialog.DoModal(this);
    Refresh();
}

void CDlgChildPC::OnLimitEditFocus(int id, bool gained)
{
    auto& edit = Control<ui::Edit>(id);
    if (gained) {
        // Gaining the focus discards the old value, so the operator types into an empty edit.
        // Leaving without typing gives zero, which LimitMinutes and LimitMoney refuse.
        edit.SetWindowText(L"");
        return;
    }
    const std::wstring text = edit.GetWindowText();
    // Typing 45 leaves "45 Min". The unit does no harm when the edit is read later, because
    // LimitMinutes looks only at the leading number.
    if (id == kMinutes)
        edit.SetWindowText((text.empty() ? L"0" : text) + L" Min");
    else
        edit.SetWindowText(platform::Format(L"%.2f %s", ReadMoney(text), Translate(L"$")));
}

void CDlgChildPC::LoadQuickButtons()
{
    const auto label = [this](const wchar_t* key, const wchar_t* fallback, int firstId,
                              const std::wstring& unit) {
        GroupInfo entry;
        // The fallback is used only when the lookup fails. A stored setting without values is
        // respected and hides every button of its kind.
        const std::wstring setting = g_remoteDB.ConfigGetByKey(key, entry) == 1 ? entry.desc : fallback;
        const std::vector<std::wstring> values = QuickButtonValues(setting);
        for (size_t i = 0; i < kQuickButtonsPerKind; ++i) {
            // The step of two keeps the kinds interleaved: for i = 2 the minutes button has offset
            // 4 and the money button, whose first id is one higher, offset 5. IsMinutesSource
            // relies on this.
            auto& button = Control<ui::Button>(firstId + static_cast<int>(2 * i));
            if (i < values.size())
                button.SetWindowText(values[i] + L" " + unit);
            // A setting of "30,60" shows two buttons and hides the other four, which keep their
            // old captions.
            button.ShowWindow(i < values.size() ? ui::Show::Normal : ui::Show::Hide);
        }
    };
    label(L"TimeButtonSetting", L"30,60,90,120,150,180", kFirstQuickButton, L"Min");
    label(L"MoneyButtonSetting", L"5,10,15,20,25,30", kFirstQuickButton + 1, Translate(L"$"));
}
