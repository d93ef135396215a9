/*
 * Drives the console's windows from outside, by clicks and keys placed with the same dialog and
 * menu templates that are copied into the program's folder. Start must come first and LogIn
 * second: they fill login_, main_ and page_, on which the later actions rest. An action shows its
 * tab, clicks a control or a list row, waits for the dialog this opens, fills it in and then waits
 * for the console's answer. Each step is tried only if the one before it worked, so a false result
 * leaves the windows as they stood at the failed step.
 */
#include "cafe/CafeConsoleProgram.h"

#include "cafe/CafeDesktopProgram.h"

namespace {

using namespace std::chrono_literals;

// The first window of a program that starts its Qt application and its service link.
constexpr auto kWindowWait = 30s;
// A dialog or message box that a click or a key opens or closes.
constexpr auto kDialogWait = 20s;
// How long one look for a message box lasts in Confirm before it checks again whether the dialog
// has closed.
constexpr auto kDialogStep = 200ms;

constexpr const char* kLoginTitle = "Login";
// A pattern, since more text follows the fixed part of the title.
constexpr const char* kMainTitle = "Vantrel Admin .*";
// The program's message boxes carry its name.
constexpr const char* kMessageTitle = "Vantrel";
constexpr const char* kMemberTitle = "Member";
constexpr const char* kPasswordTitle = "Change Password";
constexpr const char* kTopupTitle = "Top-up";
constexpr const char* kPaymentTitle = "Receive Payment";
constexpr const char* kCheckOutTitle = "Check Out";
// Tries at a list's first row, and the wait for what each opens.
constexpr int kListAttempts = 5;
// With five tries this comes to 20 seconds at most for the windows to show, as long as the wait
// for a dialog opened directly.
constexpr auto kListWait = 4s;
// OK pressed again after the dialog showed a changed figure.
constexpr int kConfirmAttempts = 3;

constexpr int kOk = 1;
// The templates and their controls.
constexpr int kLoginDialog = 160;
constexpr int kLoginPassword = 1100;
constexpr int kMainDialog = 102;
constexpr int kMainMenu = 128;
constexpr int kTabArea = 1001;
constexpr int kMemberTab = 130;
constexpr int kMemberNew = 1013;
constexpr int kMemberTopup = 1017;
constexpr int kMemberSearchText = 1008;
constexpr int kMemberSearch = 1046;
constexpr int kMemberList = 1011;
constexpr int kMemberDialog = 192;
constexpr int kMemberAccount = 1009;
constexpr int kPasswordDialog = 159;
constexpr int kPasswordNew = 1018;
constexpr int kPasswordConfirm = 1019;
constexpr int kTopupDialog = 153;
constexpr int kTopupAmount = 1023;
constexpr int kOrderTab = 182;
constexpr int kOrderPcs = 1170;
constexpr int kOrderConfirm = 1174;
constexpr int kPaymentDialog = 173;
constexpr int kPaymentPaid = 1144;
constexpr int kPcTab = 129;
constexpr int kPcList = 1006;
// The PC list's rows, with their status icons, in pixels.
constexpr int kPcRowHeight = 18;
constexpr int kPcMenu = 142;
// The PC tab puts its "PC Group" sub-menu in at this row of the context menu.
constexpr int kPcGroupRow = 6;
constexpr const char* kPcGroupText = "PC Group";
constexpr int kCheckOutDialog = 156;

} // namespace

// The members are set in the order of their declaration, and the order counts: the command for
// program_ reads folder_ and errorFile_, so both must be declared before it. The resources are
// copied here, ahead of Start, so that they are in place when the program runs and when Dialog and
// Menu read them. The folder is held by reference and must outlive this object.
CafeConsoleProgram::CafeConsoleProgram(const ProgramFolder& folder, const CafeNetwork& network,
                                       const CafeDisplay& display, const std::string& outputFolder)
    : folder_(folder), errorFile_(outputFolder + "/console-stderr.txt"), windows_(display.Name()),
      program_("console", network.Console(), DesktopCommand(folder_, {}, display, errorFile_))
{
    AddResources(folder_, "Vantrel", CONSOLE_RESOURCES);
}

// Reads the template from the program folder on each call; id 160, for example, gives
// resources/Vantrel/dialogs/160.xml.
DialogLayout CafeConsoleProgram::Dialog(int id) const
{
    return DialogLayout(folder_.Path() + "/resources/Vantrel/dialogs/" + std::to_string(id) + ".xml");
}

MenuLayout CafeConsoleProgram::Menu(int id) const
{
    return MenuLayout(folder_.Path() + "/resources/Vantrel/menus/" + std::to_string(id) + ".xml");
}

// A false result can also mean that the program runs but showed no login window in time, so Stop
// is still needed then.
bool CafeConsoleProgram::Start()
{
    if (!program_.Start())
        return false;
    login_ = windows_.WaitForWindow(kLoginTitle, kWindowWait);
    return login_.has_value();
}

// Needs the window found by Start; without it nothing is typed and the result is false. Besides
// logging in, it works out page_, the placement that every click on a tab's controls uses.
bool CafeConsoleProgram::LogIn(const std::string& password)
{
    const DialogLayout layout = Dialog(kLoginDialog);
    const std::optional<Placement> login = login_ ? windows_.PlaceDialog(*login_, layout) : std::nullopt;
    if (!login || !windows_.TypeInto(*login_, *login, layout, kLoginPassword, password) ||
        !windows_.Click(*login_, *login, layout, kOk))
        return false;
    main_ = windows_.WaitForWindow(kMainTitle, kWindowWait);
    if (!main_)
        return false;
    // The tabs sit in their area of the main window's template, below its menu bar, with the
    // units of every dialog of the program.
    const std::optional<int> menuBar = windows_.MenuBarHeight(*main_, Menu(kMainMenu));
    const std::optional<DialogLayout::Box> area = Dialog(kMainDialog).Control(kTabArea);
    if (!menuBar || !area)
        return false;
    // The area's position is in dialog units and the menu bar's height in pixels. With units of
    // 1.5 by 2 pixels, an area at 10, 4 under a bar of 20 pixels lies at 15, 28. The login
    // dialog's unit sizes are taken over, as the main window is not measured itself.
    page_ = Placement{static_cast<int>(area->x * login->unitWidth),
                      *menuBar + static_cast<int>(area->y * login->unitHeight), login->unitWidth,
                      login->unitHeight};
    return true;
}

// False before LogIn has found the main window, which also makes the actions that start with a tab
// fail early.
bool CafeConsoleProgram::ShowTab(const std::string& tab) const
{
    return main_ && windows_.Choose(*main_, Menu(kMainMenu), "View", tab);
}

// For dialogs that one click is sure to open. It only waits and does not repeat the click;
// OpenFromList is for those that may need another try.
std::optional<std::pair<std::string, Placement>>
CafeConsoleProgram::OpenedDialog(const std::string& title, const DialogLayout& layout) const
{
    const std::optional<std::string> window = windows_.WaitForWindow(title, kDialogWait);
    const std::optional<Placement> place = window ? windows_.PlaceDialog(*window, layout) : std::nullopt;
    if (!place)
        return std::nullopt;
    return std::pair{*window, *place};
}

// The order matters: the message box is answered and gone before the dialog is expected to close.
// An action that brings up no message box fails here after the wait, even if its dialog has
// closed.
bool CafeConsoleProgram::Acknowledge(const std::string& dialog) const
{
    const std::optional<std::string> box = windows_.WaitForWindow(kMessageTitle, kDialogWait);
    return box && windows_.Press(*box, "Return") && windows_.WaitClosed(*box, kDialogWait) &&
           windows_.WaitClosed(dialog, kDialogWait);
}

// The action is run again only when no window of the title came up in time. If the action itself
// fails, or the window shows but cannot be placed, the search ends at once. The action therefore
// has to be one that can be repeated from its start without harm.
std::optional<std::pair<std::string, Placement>>
CafeConsoleProgram::OpenFromList(const std::function<bool()>& open, const std::string& title,
                                 const DialogLayout& layout) const
{
    // A list fills from the service a moment after it is asked: a row not there yet opens nothing.
    for (int attempt = 0; attempt < kListAttempts; ++attempt) {
        if (!open())
            return std::nullopt;
        if (const std::optional<std::string> window = windows_.WaitForWindow(title, kListWait)) {
            const std::optional<Placement> place = windows_.PlaceDialog(*window, layout);
            if (!place)
                return std::nullopt;
            return std::pair{*window, *place};
        }
    }
    return std::nullopt;
}

// Types the account and starts the search, but does not wait for the result or check it. Callers
// run it inside OpenFromList, where each new try searches again.
bool CafeConsoleProgram::FindMember(const std::string& account) const
{
    const DialogLayout tab = Dialog(kMemberTab);
    return main_ && ShowTab("Member") && windows_.TypeInto(*main_, page_, tab, kMemberSearchText, account) &&
           windows_.Click(*main_, page_, tab, kMemberSearch);
}

// Works in two stages: the member is made and acknowledged, then found again in the list to be
// given a password. If the second stage fails, the member stays without the password asked for,
// and a repeated call would begin by adding the same account again.
bool CafeConsoleProgram::AddMember(const std::string& account, const std::string& password) const
{
    const DialogLayout tab = Dialog(kMemberTab);
    const DialogLayout member = Dialog(kMemberDialog);
    if (!main_ || !ShowTab("Member") || !windows_.Click(*main_, page_, tab, kMemberNew))
        return false;
    const auto form = OpenedDialog(kMemberTitle, member);
    if (!form || !windows_.TypeInto(form->first, form->second, member, kMemberAccount, account) ||
        !windows_.Click(form->first, form->second, member, kOk) || !Acknowledge(form->first))
        return false;
    // Its first password, from the member list's context menu.
    const DialogLayout passwordLayout = Dialog(kPasswordDialog);
    // The search, the right click (button 3) on the first row and the choice of the menu's last
    // item make up one try. If the row was not there yet, the password dialog does not open and
    // the whole sequence is repeated.
    const auto passwordForm = OpenFromList(
        [&] {
            return FindMember(account) && windows_.ChooseLastAfter([&] {
                return windows_.ClickFirstRow(*main_, page_, tab, kMemberList, RowKind::UnderHeader, 3);
            });
        },
        kPasswordTitle, passwordLayout);
    // The same password goes into both fields, the new one and its confirmation, before OK is
    // clicked.
    return passwordForm &&
           windows_.TypeInto(passwordForm->first, passwordForm->second, passwordLayout, kPasswordNew,
                             password) &&
           windows_.TypeInto(passwordForm->first, passwordForm->second, passwordLayout, kPasswordConfirm,
                             password) &&
           windows_.Click(passwordForm->first, passwordForm->second, passwordLayout, kOk) &&
           Acknowledge(passwordForm->first);
}

// Selects the member's row first, since the top-up button is a control of the tab and not of the
// row. The amount is typed as given, without any check here.
bool CafeConsoleProgram::TopUp(const std::string& account, const std::string& amount) const
{
    const DialogLayout tab = Dialog(kMemberTab);
    const DialogLayout topup = Dialog(kTopupDialog);
    // The row is the first one of the list after the search, so the account has to be one whose
    // search puts it at the top.
    const auto form = OpenFromList(
        [&] {
            return FindMember(account) &&
                   windows_.ClickFirstRow(*main_, page_, tab, kMemberList, RowKind::UnderHeader) &&
                   windows_.Click(*main_, page_, tab, kMemberTopup);
        },
        kTopupTitle, topup);
    return form && windows_.TypeInto(form->first, form->second, topup, kTopupAmount, amount) &&
           windows_.Click(form->first, form->second, topup, kOk) && Acknowledge(form->first);
}

// Acts on whichever PC is first in the order tab's list; the caller sees to it that this is the
// one meant.
bool CafeConsoleProgram::TakeOrderPayment(const std::string& paid) const
{
    const DialogLayout tab = Dialog(kOrderTab);
    const DialogLayout payment = Dialog(kPaymentDialog);
    if (!main_ || !ShowTab("Order"))
        return false;
    // The tab is shown once, before the tries. Only the row's selection and the confirm button are
    // repeated while the list is still filling.
    const auto form = OpenFromList(
        [&] {
            return windows_.ClickFirstRow(*main_, page_, tab, kOrderPcs, RowKind::Top) &&
                   windows_.Click(*main_, page_, tab, kOrderConfirm);
        },
        kPaymentTitle, payment);
    return form && windows_.TypeInto(form->first, form->second, payment, kPaymentPaid, paid) &&
           windows_.Click(form->first, form->second, payment, kOk) && Acknowledge(form->first);
}

// Returns once the menu item is chosen and does not wait for what it opens; that is left to the
// caller, as CheckOut does with its dialog.
bool CafeConsoleProgram::RunPcMenu(int row, const std::vector<std::string>& item) const
{
    PopupLayout menu(folder_.Path() + "/resources/Vantrel/menus/" + std::to_string(kPcMenu) + ".xml");
    // The template is completed to match the menu on the screen. Without this row, the items from
    // row 6 on would be looked for one row too high.
    menu.InsertSubMenu(kPcGroupRow, kPcGroupText);
    const DialogLayout tab = Dialog(kPcTab);
    return main_ && ShowTab("PC") && windows_.ChooseAfter(
                                         [&] {
                                             return windows_.ClickRow(*main_, page_, tab, kPcList,
                                                                      RowKind::UnderHeader, row, kPcRowHeight, 3);
                                         },
                                         menu, item);
}

// One try is a click on OK followed by a wait for one of two outcomes: the dialog closes, which is
// success, or a message box appears, which is answered before OK is clicked again. A third message
// ends it with false, so a figure that keeps changing cannot hold the test forever.
bool CafeConsoleProgram::Confirm(const std::string& dialog, const Placement& place,
                                 const DialogLayout& layout) const
{
    for (int attempt = 0; attempt < kConfirmAttempts; ++attempt) {
        if (!windows_.Click(dialog, place, layout, kOk))
            return false;
        // The dialog closes, or tells first what changed and stays open with the new figure.
        const auto end = std::chrono::steady_clock::now() + kDialogWait;
        std::optional<std::string> box;
        // The zero wait only asks whether the dialog is closed now, and the pause comes from the
        // short wait for the box. Waiting for one outcome in full before looking for the other
        // would waste the whole time whenever the other one came.
        while (!box && !windows_.WaitClosed(dialog, 0ms)) {
            if (std::chrono::steady_clock::now() >= end)
                return false;
            box = windows_.WaitForWindow(kMessageTitle, kDialogStep);
        }
        // No box at this point means that the loop ended because the dialog closed.
        if (!box)
            return true;
        if (!windows_.Press(*box, "Return") || !windows_.WaitClosed(*box, kDialogWait))
            return false;
    }
    return false;
}

// Uses Confirm rather than Acknowledge, because this dialog may close with no message at all or
// ask for OK more than once.
bool CafeConsoleProgram::CheckOut(int row) const
{
    const DialogLayout layout = Dialog(kCheckOutDialog);
    if (!RunPcMenu(row, {"Check Out"}))
        return false;
    const auto form = OpenedDialog(kCheckOutTitle, layout);
    return form && Confirm(form->first, form->second, layout);
}

bool CafeConsoleProgram::SaveMainWindow(const std::string& file) const
{
    return main_ && windows_.Save(*main_, file);
}

std::string CafeConsoleProgram::Logs() const
{
    return "--- console errors\n" + ReadFileText(errorFile_);
}

std::optional<int> CafeConsoleProgram::Stop()
{
    return program_.Stop();
}
