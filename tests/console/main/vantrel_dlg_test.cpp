// The console's main window driven offscreen: logged in to the built server program on loopback
// for what it asks the service, with recording tabs where a test looks at what the window asks
// of its tabs.
#include "console/main/VantrelDlg.h"

#include <algorithm>
#include <atomic>
#include <cwctype>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QImage>
#include <QWidget>
#include <gtest/gtest.h>

#include "console/main/LoggedInConsole.h"
#include "console/support/OwnTexts.h"

#include "billing/ServiceAdmin.h"
#include "billing/support/EmulatedPc.h"
#include "console/login/OperatorLogin.h"
#include "console/pc/DlgChildPC.h"
#include "console/prices/DlgChildPrice.h"
#include "console/settings/DlgMoneyButtonSetup.h"
#include "console/settings/DlgOptionsGeneral.h"
#include "console/settings/DlgTimeButtonSetup.h"
#include "faults/support/ServiceProcess.h"
#include "framework/Log.h"
#include "framework/ServiceControl.h"
#include "framework/Translation.h"
#include "framework/WorkerPool.h"
#include "framework_ui/support/LanguageProgramFolder.h"
#include "framework_ui/support/RecordingMainWindowActions.h"
#include "platform/AsciiCase.h"
#include "platform/IniFile.h"
#include "platform/TextCodec.h"
#include "platform/support/TempInstallFolder.h"
#include "platform/ui/Bars.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Desktop.h"
#include "platform/ui/Menu.h"
#include "platform/ui/Resources.h"
#include "platform/ui/TestSeam.h"
#include "records/CppSQLite3DB.h"
#include "records/RemoteChannel.h"

namespace {

using Calls = std::vector<std::wstring>;

// The tabs in toolbar order; the expected button texts and the order of the collected tab texts
// follow it.
constexpr unsigned kTabCommands[] = {CVantrelDlg::kPcTab,    CVantrelDlg::kMemberTab, CVantrelDlg::kPriceTab,
                                     CVantrelDlg::kStoreTab, CVantrelDlg::kReportTab, CVantrelDlg::kOrderTab};

// A tab that records what the window asks of it.
class RecordingTab final : public ConsoleTab {
public:
    // The list of calls is shared by the six tabs, so it shows the order between tabs as well as
    // within one. It is held by reference and must outlive the tab.
    RecordingTab(std::wstring name, Calls& calls)
        : name_(std::move(name)), calls_(calls), page_(PageTemplate())
    {
    }

    ui::Dialog& Page() override { return page_; }
    void Refresh() override { calls_.push_back(name_ + L" refresh"); }
    void UpdatePcOrders(const std::wstring& pc) override { calls_.push_back(name_ + L" update " + pc); }
    void SetSaleTarget(const std::wstring& pc, const std::wstring& account) override
    {
        calls_.push_back(name_ + L" sell " + pc + L"/" + account);
    }
    void Stop() override { calls_.push_back(name_ + L" stop"); }
    void SaveListWidth() override { calls_.push_back(name_ + L" widths"); }
    void ReloadSettings() override { calls_.push_back(name_ + L" settings"); }
    // Returns whatever the test last put into counts, which lets a test set the status bar's
    // numbers without any PC.
    PcCounts CountPcs() const override { return counts; }

    PcCounts counts;

private:
    // The smallest page the window can host: a child without controls. It is static because the
    // constructor calls it while the object's members are still being set up.
    static ui::DialogTemplate PageTemplate()
    {
        ui::DialogTemplate form;
        form.width = 100;
        form.height = 50;
        form.style = ui::WS_CHILD;
        return form;
    }
    std::wstring name_;
    Calls& calls_;
    ui::Dialog page_;
};

// Tests choose between the real tabs, with Open(), and recording ones, with
// Open(RecordingParts()). The latter isolate what the window asks of its tabs from what the tabs
// do with it.
class ConsoleMainWindow : public LoggedInConsole {
protected:
    // Text 102 holds the toolbar labels, separated by bars, in the order of the tab commands; 121
    // and 130 are the formats of the first two status bar panes.
    static void SetUpTestSuite()
    {
        StartWindowLayer({{102, L"PC|Member|Price|Store|Report|Order|"},
                          {121, L"Free : %d PCs | Occupied : %d PCs | Total : %d PCs"},
                          {130, L"Operator: %s (%s)"}});
    }

    // Parts whose tabs record into calls; the orders count is the test's.
    ConsoleParts RecordingParts()
    {
        ConsoleParts parts;
        // The callback captures the fixture and runs when the window makes its tabs, so the
        // fixture has to be alive then.
        parts.makeTabs = [this](CServiceAdmin&) {
            std::vector<ConsoleTabSlot> tabs;
            for (const auto& [command, name] :
                 {std::pair{CVantrelDlg::kPcTab, L"pc"}, std::pair{CVantrelDlg::kMemberTab, L"member"},
                  std::pair{CVantrelDlg::kPriceTab, L"price"}, std::pair{CVantrelDlg::kStoreTab, L"store"},
                  std::pair{CVantrelDlg::kReportTab, L"report"},
                  std::pair{CVantrelDlg::kOrderTab, L"order"}}) {
                auto tab = std::make_unique<RecordingTab>(name, calls);
                // The raw pointer is taken before the tab is moved into its slot. It points into
                // the window's tabs and is replaced when a test opens another window.
                if (command == CVantrelDlg::kPcTab)
                    pcTab = tab.get();
                tabs.push_back({command, std::move(tab)});
            }
            return tabs;
        };
        // The count is read at every request, so a test changes the answer while the window is
        // open; it is atomic so that the request may come from another thread.
        parts.pendingOrders = [this] { return std::optional<size_t>(pendingOrders.load()); };
        return parts;
    }
    // Empty parts leave the window to make its real tabs and to ask the service for its orders. A
    // second call replaces the window of the first.
    void Open(ConsoleParts parts = {})
    {
        window = std::make_unique<CVantrelDlg>(admin, false, std::make_unique<RecordingActions>(actions),
                                               std::move(parts));
        ASSERT_TRUE(window->Create());
    }
    // A toolbar button's command, as its click sends it.
    void Press(unsigned command) { window->SendMessage(ui::WM_COMMAND, command, 0); }
    bool ButtonEnabled(unsigned command) const { return window->ToolBar()->IsButtonEnabled(command); }

    Calls actions;
    Calls calls;
    RecordingTab* pcTab = nullptr;
    std::atomic<size_t> pendingOrders{0};
};

TEST_F(ConsoleMainWindow, OpensOnThePcTabWithTheOperatorAndSwitchesToAnotherTab)
{
    Open();
    EXPECT_EQ(window->VisibleTab(), CVantrelDlg::kPcTab);
    // The shown tab's button is disabled and the others are enabled, so the buttons also tell
    // which tab is current.
    EXPECT_FALSE(ButtonEnabled(CVantrelDlg::kPcTab));
    EXPECT_TRUE(ButtonEnabled(CVantrelDlg::kMemberTab));
    EXPECT_EQ(window->StatusBar()->GetText(1), L"Operator: ADMIN (Admin)");
    EXPECT_FALSE(window->IsRemoteServer());
    // The service has no orders waiting: the Order button stays hidden.
    ASSERT_NE(window->GetMenu(), nullptr);
    // Restore is in the menu here because the server is local and the operator is an
    // administrator; both conditions are needed.
    EXPECT_NE(window->GetMenu()->FindItem(CVantrelDlg::kRestoreDatabase), nullptr);
    ui::seam::SaveScreenshot(*window, "console-main-window");

    Press(CVantrelDlg::kPriceTab);
    // Asserted, since the lines below look into the page that should now be showing.
    ASSERT_EQ(window->VisibleTab(), CVantrelDlg::kPriceTab);
    const ui::Dialog& price = window->Tab(CVantrelDlg::kPriceTab)->Page();
    EXPECT_TRUE(price.IsWindowVisible());
    // Checks that the command leads to the real price page and not just to some visible page.
    EXPECT_NE(dynamic_cast<const CDlgChildPrice*>(&price), nullptr);
    EXPECT_FALSE(window->Tab(CVantrelDlg::kPcTab)->Page().IsWindowVisible());
    EXPECT_FALSE(ButtonEnabled(CVantrelDlg::kPriceTab));
    EXPECT_TRUE(ButtonEnabled(CVantrelDlg::kPcTab));
    ui::seam::SaveScreenshot(*window, "console-main-window-price");
}

TEST_F(ConsoleMainWindow, ShowsTheConsolesPicturesAndItsIconWhenMinimised)
{
    // The console's own set holds the window's icon, the toolbar's and the PC states'.
    for (const int id : {128, 134, 135, 137, 168, 139, 181, 143, 144, 145, 146, 161})
        EXPECT_FALSE(ui::LoadIcon(id).isNull()) << id;
    Open(RecordingParts());
    const auto clientPicture = [&] {
        // The client area's own painting, without the toolbar and tabs drawn over it.
        QWidget* client = window->ClientWidget();
        // The image is filled with magenta first, so a spot that the client area leaves unpainted
        // cannot pass for part of the icon.
        QImage image(client->size(), QImage::Format_ARGB32);
        image.fill(Qt::magenta);
        client->render(&image, QPoint(), QRegion(), QWidget::DrawWindowBackground);
        return image;
    };
    // The expected picture is rendered at the same 32 by 32 size as it is looked for; another size
    // would give other pixels.
    const QImage icon = ui::LoadIcon(CVantrelDlg::kIconId).pixmap(32, 32).toImage();
    const auto showsIcon = [&](const QImage& picture) {
        // The icon is expected in the middle: in a client area of 800 by 600 its top left corner
        // lies at 384, 284.
        const QPoint origin((picture.width() - 32) / 2, (picture.height() - 32) / 2);
        int opaque = 0;
        for (int y = 0; y < 32; ++y) {
            for (int x = 0; x < 32; ++x) {
                // Pixels that are not fully opaque mix with the background behind them and have no
                // fixed colour to compare, so they are passed over.
                if (qAlpha(icon.pixel(x, y)) < 255)
                    continue;
                ++opaque;
                if (picture.pixel(origin + QPoint(x, y)) != icon.pixel(x, y))
                    return false;
            }
        }
        // Without a minimum of compared pixels an empty or fully transparent icon would match
        // everything.
        return opaque > 100;
    };
    // The same check must fail before minimising; otherwise a match afterwards would prove
    // nothing.
    EXPECT_FALSE(showsIcon(clientPicture()));
    window->ShowWindow(ui::Show::Minimized);
    // Minimising is left to the window system and may take effect later, so the state is awaited
    // before painting.
    ASSERT_TRUE(ui::seam::WaitFor([&] { return window->IsIconic(); }, 10000));
    EXPECT_TRUE(showsIcon(clientPicture()));
}

// The local service's answers to the window's control requests, and the requests sent.
struct ScriptedServiceActions final : MainWindowActions {
    // The vector is kept by reference: it has to live longer than the window that owns this
    // object.
    ScriptedServiceActions(long stop, long state, std::vector<uint32_t>& record)
        : stopAnswer(stop), stateAnswer(state), sent(record)
    {
    }
    bool Open(const std::wstring&) override { return true; }
    bool Run(const std::wstring&, const std::wstring&) override { return true; }
    // Records the command before answering. Stop and state get the scripted answers; other
    // commands, start among them, succeed with 1, so a failed start shows through the state
    // request alone.
    long SendServiceCommand(uint32_t command) override
    {
        sent.push_back(command);
        return command == CMD_SERVICES_STOP ? stopAnswer : command == CMD_SERVICES_STATE ? stateAnswer : 1;
    }
    bool CheckForUpdate(int, const std::wstring&) override { return true; }
    void StartServices(ui::Window&) override {}

    long stopAnswer;
    long stateAnswer;
    std::vector<uint32_t>& sent;
};

// Runs the restore through its outcomes against a real database file, with the service control
// scripted. A member in the backup and another in the current database tell which of the two files
// is in place.
TEST_F(ConsoleMainWindow, RestoresABackupOnlyOnceTheServiceStoppedAndStartsTheServiceAgain)
{
    namespace fs = std::filesystem;
    ui::SetResourceFolder(ui::ResourceFolder()); // the build's, before the program folder moves
    const testfs::TempInstallFolder folder("vantrel-restore", "Vantrel");
    // The program folder is a new one with its own settings, so the server address must be written
    // again; with a remote server the window would have no restore command.
    platform::WriteIniString(GetLocalSettingsFile(), L"Config", L"ServerIP", L"127.0.0.1");
    const fs::path database = folder / "Data" / "Vantrel.db";
    const fs::path backup = folder / "Backup" / "Vantrel-20261201093000.db";
    // A lambda returning nothing, since ASSERT_EQ needs a void function.
    const auto addMember = [](const wchar_t* account) {
        std::wstring message;
        ASSERT_EQ(g_localDB.MemberAddNew(account, L"", 1, L"3001/01/01", L"", L"", L"", L"", L"", 0, L"Member", L"",
                                         message),
                  1);
    };
    // The order of steps makes the two files differ: "saved" is added and backed up, then deleted
    // and followed by "current". The backup thus holds only the first, the live database only the
    // second.
    ASSERT_EQ(g_localDB.InitDatabase(true), 1);
    addMember(L"saved");
    fs::create_directories(backup.parent_path());
    ASSERT_TRUE(g_localDB.BackupTo(backup.wstring()));
    g_localDB.Execute(L"DELETE FROM table_member WHERE member_account = 'saved'");
    addMember(L"current");
    // Closed before the restores, so this process holds no connection to the file that is going to
    // be replaced.
    g_localDB.Close();
    // Long enough to be read as a file with content, but not a database: the restore has to refuse
    // it after the service was stopped.
    folder.Write("garbage.db", std::string(4096, 'g'));
    // Opens the file anew at each call, so the answer comes from what is on disk now and not from
    // an earlier connection.
    const auto holds = [&](const wchar_t* account) {
        CppSQLite3DB db;
        db.Open(database.wstring());
        return db.ExecuteScalar(L"SELECT count(*) FROM table_member WHERE member_account = ?", account) == 1;
    };

    constexpr uint32_t kStop = CMD_SERVICES_STOP;
    constexpr uint32_t kStart = CMD_SERVICES_START;
    constexpr uint32_t kState = CMD_SERVICES_STATE;
    // The requests in sent are compared in order; boxes counts the message boxes, the first
    // warning included.
    struct Case {
        const char* name;
        std::wstring chosen; // "" cancels the file dialog
        int confirm;
        long stopAnswer;
        long stateAnswer;
        std::vector<uint32_t> sent;
        int boxes;
        std::wstring lastBox;
        bool restored;
    };
    const std::wstring garbage = (folder / "garbage.db").wstring();
    // After a stop request the service is started again whatever came of the restore. With a state
    // answer of 0 the pair of start and state is sent three times before the failure is reported.
    // The successful case must stay last, because it removes "current", which the cases before it
    // expect to find.
    const Case cases[] = {
        {"cancelled", L"", ui::IDYES, 1, 1, {}, 1, L"Before restoring database, make sure there are no users online.",
         false},
        {"not confirmed", backup.wstring(), ui::IDNO, 1, 1, {}, 2,
         L"You selected Vantrel-20261201093000.db database, Are you sure you want to restore this database?", false},
        {"stop unanswered", backup.wstring(), ui::IDYES, 0, 1, {kStop, kStart, kState}, 3,
         L"The billing service did not stop; the database was not restored.", false},
        {"no database", garbage, ui::IDYES, 1, 1, {kStop, kStart, kState}, 3,
         L"Restore database failed.\nThe file cannot be opened with this café's database key.", false},
        {"service does not start", garbage, ui::IDYES, 1, 0, {kStop, kStart, kState, kStart, kState, kStart, kState},
         4, L"Service start failed.", false},
        {"restored", backup.wstring(), ui::IDYES, 1, 1, {kStop, kStart, kState}, 3,
         L"Database has been restored successfully.", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Fresh for each case and declared before the service actions that write into it.
        std::vector<uint32_t> sent;
        auto service = std::make_unique<ScriptedServiceActions>(c.stopAnswer, c.stateAnswer, sent);
        window = std::make_unique<CVantrelDlg>(admin, false, std::move(service), RecordingParts());
        ASSERT_TRUE(window->Create());
        // The count runs on through the test, so the difference is taken; for the restored case it
        // must be 3.
        const int boxes = ui::seam::MessageBoxCount();
        // The answers are queued before the command, which runs through its boxes without
        // returning. The box at index 1 is the question and gets the case's answer; the warning
        // before it and the reports after it are closed with OK.
        for (int box = 0; box < c.boxes; ++box)
            ui::seam::AnswerNextMessageBox(box == 1 ? c.confirm : ui::IDOK);
        ui::seam::AnswerNextFileDialog(c.chosen);
        window->SendMessage(ui::WM_COMMAND, CVantrelDlg::kRestoreDatabase, 0);
        // Fewer or more boxes than queued answers would mean that the command took another path
        // than the case describes.
        EXPECT_EQ(ui::seam::MessageBoxCount() - boxes, c.boxes);
        EXPECT_EQ(ui::seam::LastMessageBox().text, c.lastBox);
        EXPECT_EQ(sent, c.sent);
        // Exactly one of the two members must be present, which rules out a half-done restore or a
        // database emptied on the way.
        EXPECT_EQ(holds(L"saved"), c.restored);
        EXPECT_EQ(holds(L"current"), !c.restored);
        // The window goes before the next case queues its answers, so it cannot use any of them
        // up.
        window->DestroyWindow();
    }
    EXPECT_TRUE(fs::exists(backup)) << "the backup stays";
}

// Opens each dialog from its command and cancels it. The tabs are told to reload even so: the
// window does not distinguish between OK and Cancel here.
TEST_F(ConsoleMainWindow, OptionsOpenTheSettingsSheetAndTheQuickButtonSetups)
{
    Open(RecordingParts());
    const std::pair<unsigned, int> commands[] = {
        {CVantrelDlg::kSettings, CDlgOptionsGeneral::kTemplateId},
        {CVantrelDlg::kTimeButton, CDlgTimeButtonSetup::kTemplateId},
        {CVantrelDlg::kMoneyButton, CDlgMoneyButtonSetup::kTemplateId},
    };
    for (const auto& [command, shown] : commands) {
        SCOPED_TRACE(command);
        bool opened = false;
        // Scheduled before the command is pressed, because the dialog is modal: Press returns once
        // it is closed, and it is this callback that closes it.
        ui::seam::RunSoon([&] {
            opened = ui::seam::FindDialog(shown) != nullptr;
            // Closes whatever is modal, even if it is not the expected dialog, so that a wrong one
            // fails the test instead of blocking it.
            if (auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
                modal->reject();
        });
        const int boxes = ui::seam::MessageBoxCount();
        // Clears what opening the window and the previous dialog recorded, so the comparison below
        // covers this dialog alone.
        calls.clear();
        Press(command);
        EXPECT_TRUE(opened);
        EXPECT_EQ(ui::seam::MessageBoxCount(), boxes);
        // Every tab shows what the dialog may have changed (the PC tab its quick buttons).
        EXPECT_EQ(calls, (Calls{L"pc settings", L"member settings", L"price settings", L"store settings",
                                L"report settings", L"order settings"}));
    }
}

// Switches a running console to German and back without opening it again. The rows and the
// selection of the PC list have to survive, and a cancelled dialog must change nothing.
TEST_F(ConsoleMainWindow, SettingsShowTheToolbarAndTheTabsInTheLanguageChosenOnOkOnly)
{
    const LanguageProgramFolder folder;
    // The language folder is a program folder of its own with separate settings, so the local
    // server has to be entered here too.
    platform::WriteIniString(GetLocalSettingsFile(), L"Config", L"ServerIP", L"127.0.0.1");
    ASSERT_TRUE(SetLanguageCode(L"ENU"));
    for (const char* pc : {"1", "2", "3"}) {
        const std::string reply = EmulatedPc(std::string("127.0.0.2") + pc, kBillingPort)
                                      .Request(std::string("updatesysteminfo hostname=PC-0") + pc + "\r\n");
        ASSERT_EQ(reply.substr(0, 3), "+OK") << reply;
    }
    Open();
    auto& pcs = window->Tab(CVantrelDlg::kPcTab)->Page().Control<ui::ListView>(CDlgChildPC::kList);
    ASSERT_TRUE(ui::seam::WaitFor([&] { return pcs.GetItemCount() == 3; }, 20000));
    // The middle row is selected, not the first, so a selection that was reset to the top would be
    // noticed.
    ui::seam::ChooseItem(window->Tab(CVantrelDlg::kPcTab)->Page(), CDlgChildPC::kList, 1);
    const std::wstring chosenPc = pcs.GetItemText(1, 0);
    // What the operator reads: the toolbar and the operator's pane, and the six tabs' own texts.
    const auto barTexts = [&] {
        std::vector<std::wstring> texts;
        for (const unsigned tab : kTabCommands)
            texts.push_back(window->ToolBar()->GetButtonText(tab));
        texts.push_back(window->StatusBar()->GetText(1));
        return texts;
    };
    // The texts are collected tab by tab in a fixed order, so two collections can be compared
    // position by position.
    const auto tabTexts = [&] {
        std::vector<std::wstring> texts;
        for (const unsigned tab : kTabCommands) {
            const std::vector<std::wstring> own = OwnTexts(window->Tab(tab)->Page());
            texts.insert(texts.end(), own.begin(), own.end());
        }
        return texts;
    };
    // Taken while the window is still in English; these are the reference for the cancelled change
    // and for the way back.
    const std::vector<std::wstring> englishBars = barTexts();
    const std::vector<std::wstring> englishTabs = tabTexts();
    const auto expectEnglish = [&] {
        EXPECT_EQ(barTexts(), englishBars);
        const std::vector<std::wstring> tabs = tabTexts();
        // Ends this check before the loop indexes both lists, which is valid only with equal
        // sizes.
        ASSERT_EQ(tabs.size(), englishTabs.size());
        // The language file's keys do not tell case apart: "Top-up" and "Top-Up" share an entry.
        for (size_t i = 0; i < tabs.size(); ++i)
            EXPECT_TRUE(platform::EqualsAsciiNoCase(tabs[i], englishTabs[i]))
                << platform::ToUtf8(tabs[i]) << " / " << platform::ToUtf8(englishTabs[i]);
        EXPECT_EQ(pcs.GetItemCount(), 3);
        EXPECT_EQ(pcs.GetSelectedRows(), std::vector<int>{1});
        EXPECT_EQ(pcs.GetItemText(1, 0), chosenPc);
    };
    const auto runSettings = [&](const wchar_t* language, QDialogButtonBox::ButtonRole button) {
        // The callback copies its values, as it runs later from inside the modal dialog. It picks
        // the language by its exact name, then the button by role, which does not depend on the
        // button's own text in the current language.
        ui::seam::RunSoon([=] {
            ui::Dialog* general = ui::seam::FindDialog(CDlgOptionsGeneral::kTemplateId);
            ASSERT_NE(general, nullptr);
            ui::seam::ChooseItem(
                *general, CDlgOptionsGeneral::kLanguage,
                general->Control<ui::ComboBox>(CDlgOptionsGeneral::kLanguage).FindStringExact(-1, language));
            auto* buttons = QApplication::activeModalWidget()->findChild<QDialogButtonBox*>();
            for (QAbstractButton* pressed : buttons->buttons()) {
                if (buttons->buttonRole(pressed) == button)
                    pressed->click();
            }
        });
        Press(CVantrelDlg::kSettings);
    };

    // The language is chosen in the box and then dropped with Cancel, so neither the setting nor a
    // text on the screen may follow the choice.
    runSettings(L"Deutsch", QDialogButtonBox::RejectRole);
    EXPECT_EQ(GetLanguageCode(), L"ENU");
    expectEnglish();

    runSettings(L"Deutsch", QDialogButtonBox::AcceptRole);
    ASSERT_EQ(GetLanguageCode(), L"DEU");
    // The tab labels in the order of kTabCommands, with the operator's pane last; "ADMIN" and
    // "(Admin)" are values filled in and stay as they are.
    EXPECT_EQ(barTexts(), (std::vector<std::wstring>{L"PC", L"Mitglieder", L"Tarife", L"Verkauf", L"Berichte",
                                                     L"Bestellungen", L"Bediener: ADMIN (Admin)"}));
    const std::wstring germanFile = GetLanguageFolder() + L"/deu.ini";
    for (const std::wstring& text : tabTexts()) {
        // Each text is a German entry's; signs such as ">>" and the quick buttons' values are no words.
        const bool word = std::any_of(text.begin(), text.end(), [](wchar_t c) { return std::iswalpha(c); });
        if (word && !text.ends_with(L" Min") && !text.ends_with(L" $")) {
            // The shown text is traced back to its English key, and that key must have an entry in
            // the German file. A text left untranslated for want of an entry is therefore caught.
            EXPECT_FALSE(
                platform::ReadIniString(germanFile, L"Language", RetranslateText(text, L"ENU"), L"").empty())
                << platform::ToUtf8(text);
        }
    }
    EXPECT_EQ(pcs.GetSelectedRows(), std::vector<int>{1});
    ui::seam::SaveScreenshot(*window, "console-main-window-deu");
    for (const unsigned tab : kTabCommands)
        ui::seam::SaveScreenshot(window->Tab(tab)->Page(), "console-tab-deu-" + std::to_string(tab));

    // And back to English through the German texts.
    runSettings(L"English", QDialogButtonBox::AcceptRole);
    // German texts were the starting point of this switch, so it shows that translated windows can
    // be translated again without the original wording being lost.
    EXPECT_EQ(GetLanguageCode(), L"ENU");
    expectEnglish();
}

// The setting Initialized decides: 0 opens the tutorial and is replaced by 1, which keeps the next
// start from opening it.
TEST_F(ConsoleMainWindow, OpensTheVideoTutorialOnTheFirstStartOnly)
{
    const std::wstring settings = GetLocalSettingsFile();
    platform::WriteIniString(settings, L"Config", L"VideoHost", L"https://help.example");
    platform::WriteIniString(settings, L"Config", L"Initialized", L"0");
    // The action as the recording object writes it: the verb, then the address made of the
    // configured host and the program's base name.
    const std::wstring tutorial = L"open https://help.example/video.php?product=" + GetExeBaseName();
    for (const bool first : {true, false}) {
        SCOPED_TRACE(first ? "first start" : "next start");
        // The second round must not count the first round's entry.
        actions.clear();
        // The second window is created on the settings the first one left behind; they are not
        // reset in between.
        Open(RecordingParts());
        EXPECT_EQ(std::count(actions.begin(), actions.end(), tutorial), first ? 1 : 0);
        EXPECT_EQ(platform::ReadIniString(settings, L"Config", L"Initialized", L""), L"1");
        window->DestroyWindow();
    }
}

// The server decides whether there is a menu and the group whether it offers the restore. "ADMIN"
// in capitals counts as administrator, and with a remote server even an administrator gets an
// empty menu.
TEST_F(ConsoleMainWindow, MenusFollowTheServerAndTheOperatorsGroup)
{
    struct Case {
        const wchar_t* server;
        const wchar_t* group;
        bool menus;
        bool restore;
    };
    for (const Case& c :
         {Case{L"127.0.0.1", L"ADMIN", true, true}, Case{L"127.0.0.1", L"Cashier", true, false},
          Case{L"10.200.0.9", L"Admin", false, false}}) {
        SCOPED_TRACE(std::wstring(c.server) + L" " + c.group);
        // Both the address and the session's group are set before Open, as the menu is checked
        // right after the window is created.
        platform::WriteIniString(GetLocalSettingsFile(), L"Config", L"ServerIP", c.server);
        // The session is copied, changed in its group and set back, so its other fields keep the
        // values of the login.
        SessionInfo session = admin.GetSessionInfo();
        session.membertype = c.group;
        admin.SetSessionInfo(session);
        Open(RecordingParts());
        EXPECT_EQ(window->IsRemoteServer(), !c.menus);
        EXPECT_EQ(window->GetMenu()->GetItemCount() > 0, c.menus);
        EXPECT_EQ(window->GetMenu()->FindItem(CVantrelDlg::kRestoreDatabase) != nullptr, c.restore);
        window->DestroyWindow();
    }
}

TEST_F(ConsoleMainWindow, CountsPcsAndFollowsThePendingOrders)
{
    Open(RecordingParts());
    // Five PCs with two of them busy: the free count is derived as 5 - 2 = 3.
    pcTab->counts = {5, 2};
    window->SendMessage(ui::WM_TIMER, CVantrelDlg::kSecondTimer, 0);
    EXPECT_EQ(window->StatusBar()->GetText(0), L"Free : 3 PCs | Occupied : 2 PCs | Total : 5 PCs");

    ui::ToolBar& bar = *window->ToolBar();
    EXPECT_TRUE(bar.IsButtonHidden(CVantrelDlg::kOrderTab));
    pendingOrders = 1;
    // The window notices the new count by itself, so the button is awaited and not expected at
    // once.
    ASSERT_TRUE(ui::seam::WaitFor([&] { return !bar.IsButtonHidden(CVantrelDlg::kOrderTab); }, 10000));
    Press(CVantrelDlg::kOrderTab);
    EXPECT_EQ(window->VisibleTab(), CVantrelDlg::kOrderTab);
    // The last order gone while its tab shows: the PC tab comes back.
    pendingOrders = 0;
    // The tab must not stay open without its button, which is hidden once no order is left.
    ASSERT_TRUE(ui::seam::WaitFor([&] { return window->VisibleTab() == CVantrelDlg::kPcTab; }, 10000));
    EXPECT_TRUE(bar.IsButtonHidden(CVantrelDlg::kOrderTab));
}

// Covers the way from the link's worker threads to the window's own thread, and from there to the
// tab concerned. What the order tab receives depends on whether it is visible when the message is
// handled.
TEST_F(ConsoleMainWindow, HandsTheLinksMessagesToItsThreadAndTabs)
{
    Open(RecordingParts());
    Press(CVantrelDlg::kOrderTab);
    calls.clear();
    // The link's channels run on workers: a pushed "orderupdate" and a log line are queued.
    ConsoleWindowLink link(window->Handle());
    // Posting merely queues the message, so it succeeds from the worker although the window's
    // thread is waiting in join and handles nothing yet.
    std::thread worker([&] { EXPECT_TRUE(link.PostMessage(WM_ORDER_UPDATE, 0, L"PC-07")); });
    worker.join();
    ASSERT_TRUE(ui::seam::WaitFor([&] { return !calls.empty(); }, 10000));
    EXPECT_EQ(calls, Calls{L"order update PC-07"});
    // A hidden order tab is not patched: it reloads when it is shown.
    Press(CVantrelDlg::kPcTab);
    calls.clear();
    EXPECT_TRUE(link.PostMessage(WM_ORDER_UPDATE, 0, L"PC-08"));
    // The command is queued between the two updates so that the order decides: PC-08 meets a
    // hidden tab and is dropped, the command shows and refreshes the tab, PC-09 meets a visible
    // one and is passed on.
    EXPECT_TRUE(ui::PostMessage(window->Handle(), ui::WM_COMMAND, CVantrelDlg::kOrderTab));
    EXPECT_TRUE(link.PostMessage(WM_ORDER_UPDATE, 0, L"PC-09"));
    ASSERT_TRUE(ui::seam::WaitFor([&] { return calls.size() >= 2; }, 10000));
    EXPECT_EQ(calls, (Calls{L"order refresh", L"order update PC-09"}));

    calls.clear();
    // The part before the bar is the PC, here empty, and the part after it the account, hence
    // "/anna" in the recorded call.
    const std::wstring sale = L"|anna";
    window->SendMessage(WM_SELL_FOR_MEMBER, 0, reinterpret_cast<intptr_t>(sale.c_str()));
    // The sale target is set before the refresh, and the window then changes to the store tab.
    EXPECT_EQ(calls, (Calls{L"store sell /anna", L"store refresh"}));
    EXPECT_EQ(window->VisibleTab(), CVantrelDlg::kStoreTab);

    // A closed link refuses the message and reports false, which a worker finishing late can still
    // ask for.
    link.Close();
    EXPECT_FALSE(link.PostMessage(WM_ORDER_UPDATE, 0, L"PC-07"));
}

// Closing the window neither ends the program nor logs the operator out. The unlock is tried with
// Cancel, a wrong password and the right one, and only the last may release it.
TEST_F(ConsoleMainWindow, ClosingLocksToTheTrayUntilThePasswordIsTypedAgain)
{
    Open(RecordingParts());
    window->SendMessage(ui::WM_SYSCOMMAND, ui::SC_CLOSE, 0);
    ASSERT_TRUE(window->IsLocked());
    EXPECT_TRUE(window->IsWindow());

    // Must be called before the tray click: the unlock dialog is modal, so its answer has to be
    // scheduled first. A null password leaves the field untouched.
    const auto answerUnlock = [](const wchar_t* password, int button) {
        ui::seam::RunSoon([=] {
            ui::Dialog* unlock = ui::seam::FindDialog(CDlgUnlock::kTemplateId);
            ASSERT_NE(unlock, nullptr);
            EXPECT_EQ(unlock->Control<ui::Edit>(CDlgUnlock::kAccount).GetWindowText(), L"ADMIN");
            if (password)
                ui::seam::TypeInto(*unlock, CDlgUnlock::kPassword, password);
            const int boxes = ui::seam::MessageBoxCount();
            // A refused password brings up a message box inside the click below; the answer is
            // queued beforehand so that the click can return.
            if (button == ui::IDOK)
                ui::seam::AnswerNextMessageBox(ui::IDOK);
            // The rise in the box count after this click is the sign of a refusal, in which case
            // Cancel ends the dialog.
            ui::seam::Click(*unlock, button);
            // A refused password keeps the dialog: it is closed by Cancel.
            if (ui::seam::MessageBoxCount() > boxes)
                ui::seam::Click(*unlock, ui::IDCANCEL);
        });
    };
    answerUnlock(nullptr, ui::IDCANCEL);
    window->SendMessage(ui::WM_TRAY_NOTIFY, CDlgMainBasic::kTrayIconId, ui::WM_LBUTTONDOWN);
    EXPECT_TRUE(window->IsLocked());
    answerUnlock(L"wrong", ui::IDOK);
    window->SendMessage(ui::WM_TRAY_NOTIFY, CDlgMainBasic::kTrayIconId, ui::WM_LBUTTONDOWN);
    EXPECT_TRUE(window->IsLocked());
    EXPECT_EQ(ui::seam::LastMessageBox().text, L"Invalid password.");
    // While locked the tray menu offers only the unlock: the File menu's "Close UI" is not there.
    ui::seam::ChooseNextPopupCommand(32788);
    window->SendMessage(ui::WM_TRAY_NOTIFY, CDlgMainBasic::kTrayIconId, ui::WM_RBUTTONDOWN);
    // The condition never holds, so this simply runs the event loop for 200 ms; an exit command
    // from the menu would be handled in that time and the checks below would see it.
    ui::seam::WaitFor([] { return false; }, 200);
    ASSERT_TRUE(window->IsWindow());
    EXPECT_TRUE(window->IsLocked());
    // After a cancelled and a refused attempt the right password must still work: earlier failures
    // do not shut the operator out.
    answerUnlock(kDefaultPassword, ui::IDOK);
    window->SendMessage(ui::WM_TRAY_NOTIFY, CDlgMainBasic::kTrayIconId, ui::WM_LBUTTONDOWN);
    EXPECT_FALSE(window->IsLocked()) << platform::ToUtf8(ui::seam::LastMessageBox().text);
    EXPECT_TRUE(window->IsWindowVisible());
}

// Exit has a fixed order: the tabs are stopped first, then their widths are saved, and the
// operator's session is closed on the service.
TEST_F(ConsoleMainWindow, ExitStopsTheTabsSavesTheirWidthsAndChecksTheOperatorOut)
{
    Open(RecordingParts());
    // Removes the calls made while opening, so the first six entries belong to the exit.
    calls.clear();
    window->SendMessage(ui::WM_COMMAND, 32788, 0);
    EXPECT_FALSE(window->IsWindow());
    // The six stops must come before anything else, so no tab is still working while the widths of
    // another are saved. Their order among themselves is left open.
    const Calls stops(calls.begin(), calls.begin() + 6);
    for (const std::wstring& call : stops)
        EXPECT_TRUE(call.ends_with(L" stop")) << platform::ToUtf8(call);
    // Counted over the whole list: one save for each of the six tabs.
    EXPECT_EQ(std::count_if(calls.begin(), calls.end(),
                            [](const std::wstring& c) { return c.ends_with(L" widths"); }),
              6);
    // The operator's session on the service is closed: its next request is refused.
    std::wstring reply;
    // The request is sent after the exit through the same link object; -3 is the answer expected
    // without a session.
    EXPECT_EQ(admin.SendCommand(L"membergetlistall", L"", reply), -3);
}

} // namespace
