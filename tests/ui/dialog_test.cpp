// Dialogs from templates: every control kind, modal and modeless, keys, notifications,
// message boxes and a screenshot.
#include <atomic>
#include <filesystem>
#include <map>
#include <thread>
#include <vector>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include "platform/ui/Application.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/Grid.h"
#include "platform/ui/ListView.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Splitter.h"
#include "platform/ui/TestSeam.h"
#include "platform/ui/TreeView.h"

namespace {

constexpr int kDemo = 9000;

// The demo dialog, recording the commands and notifications it receives.
class Demo : public ui::Dialog {
public:
    Demo() : ui::Dialog(kDemo) {}
    std::vector<std::pair<unsigned, unsigned>> commands; // (id, code)
    std::vector<std::pair<int, int>> notifies;           // (id, code)
    // A copy, because the structure behind a notification need not outlive the message.
    ui::ListNotify lastList;
    int splitterDelta = 0;
    int okCount = 0;
    // Called from OnInitDialog, which is where the modal tests queue the steps that later end the
    // dialog.
    std::function<void()> onInit;

protected:
    bool OnInitDialog() override
    {
        if (onInit)
            onInit();
        return true;
    }
    bool OnCommand(unsigned id, unsigned code) override
    {
        // Recorded before the base class acts, as OK and Cancel can end the dialog there.
        commands.emplace_back(id, code);
        if (id == ui::IDOK)
            ++okCount;
        return ui::Dialog::OnCommand(id, code);
    }
    intptr_t WindowProc(unsigned msg, uintptr_t wParam, intptr_t lParam) override
    {
        if (msg == ui::WM_NOTIFY) {
            const auto* header = reinterpret_cast<const ui::NotifyHeader*>(lParam);
            notifies.emplace_back(static_cast<int>(header->id), header->code);
            // The list and the grid send a ListNotify. Copying one from another control's
            // notification could read past the end of a smaller structure.
            if (header->id == 1040 || header->id == 1047)
                lastList = *reinterpret_cast<const ui::ListNotify*>(lParam);
            if (header->code == ui::SPLITTER_MOVED)
                splitterDelta = reinterpret_cast<const ui::SplitterNotify*>(lParam)->delta;
            // Notifications end here and do not reach the base class.
            return 0;
        }
        return ui::Dialog::WindowProc(msg, wParam, lParam);
    }
};

// sendEvent returns after the event has been handled, so a test can check the effect on its next
// line. It sends a press without a release.
void sendKey(QWidget* to, int key)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QCoreApplication::sendEvent(to, &press);
}

// The messages offered to the program's filter while it lives; it takes none.
struct OfferedInput {
    OfferedInput()
    {
        // The filter holds a pointer to this object, so the destructor has to remove it. Copying
        // is barred, since the end of a copy would clear the filter while the original still
        // lives.
        ui::Application::Instance()->SetMessageFilter([this](ui::Window&, unsigned msg, uintptr_t, intptr_t) {
            messages.push_back(msg);
            // False lets the message go on to its target, so recording does not change what
            // happens.
            return false;
        });
    }
    ~OfferedInput() { ui::Application::Instance()->SetMessageFilter({}); }
    OfferedInput(const OfferedInput&) = delete;
    OfferedInput& operator=(const OfferedInput&) = delete;

    std::vector<unsigned> messages;
};

// Sends press and release straight to the widget, so the real mouse pointer plays no part.
void click(QWidget* on, QPoint at, Qt::MouseButton button = Qt::LeftButton)
{
    const QPointF local(at);
    const QPointF global(on->mapToGlobal(at));
    QMouseEvent press(QEvent::MouseButtonPress, local, global, button, button, Qt::NoModifier);
    QCoreApplication::sendEvent(on, &press);
    // Qt wants the buttons still held after the event, so the released one is no longer among
    // them.
    QMouseEvent release(QEvent::MouseButtonRelease, local, global, button, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(on, &release);
}

void drag(QWidget* on, QPoint from, QPoint to)
{
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(from), QPointF(on->mapToGlobal(from)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(on, &press);
    // A move is caused by no button, but it lists the left one as held, which is how a widget
    // tells a drag from mere hovering.
    QMouseEvent move(QEvent::MouseMove, QPointF(to), QPointF(on->mapToGlobal(to)), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(on, &move);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(to), QPointF(on->mapToGlobal(to)), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(on, &release);
}

class DialogTest : public ::testing::Test {
protected:
    // Widgets cannot be made before the application object exists.
    static void SetUpTestSuite() { ui::seam::EnsureApplication(); }
};

TEST_F(DialogTest, TemplateBuildsEveryControlKindWithItsClassName)
{
    Demo demo;
    ASSERT_TRUE(demo.Create());
    const std::map<int, std::wstring> expected{
        {1000, L"Static"},       {1001, L"Static"},          {1, L"Button"},
        {2, L"Button"},          {1010, L"Button"},          {1011, L"Button"},
        {1012, L"Button"},       {1013, L"Button"},          {1020, L"Edit"},
        {1021, L"Edit"},         {1022, L"Edit"},            {1030, L"ComboBox"},
        {1040, L"SysListView32"}, {1041, L"SysTreeView32"},   {1042, L"SysTabControl32"},
        {1043, L"SysDateTimePick32"}, {1044, L"msctls_progress32"}, {1045, L"Static"},
        {1046, L"SysIPAddress32"}, {1004, L"Static"},         {1047, L"Grid"}};
    const auto children = demo.GetChildren();
    // Together with the lookups below, the equal count shows that the template has no control that
    // the map lacks.
    ASSERT_EQ(children.size(), expected.size());
    EXPECT_EQ(children.front()->GetDlgCtrlID(), 1000); // template order
    for (const auto& [id, className] : expected) {
        ui::Window* item = demo.GetDlgItem(id);
        ASSERT_NE(item, nullptr) << id;
        EXPECT_EQ(item->ClassName(), className) << id;
    }
    EXPECT_EQ(demo.ClassName(), L"#32770");
    EXPECT_FALSE(demo.GetDlgItem(1001)->IsWindowVisible());
    EXPECT_TRUE(demo.GetDlgItem(1000)->GetStyle() & ui::SS_ENDELLIPSIS);
    EXPECT_EQ(demo.GetWindowText(), L"Demo");
    EXPECT_EQ(demo.GetDlgItem(1010)->GetWindowText(), L"&Check");

    // Dialog units follow the font's base units.
    const ui::Size base = demo.BaseUnits();
    EXPECT_GT(base.width, 3);
    EXPECT_GT(base.height, 8);
    const ui::Rect ok = demo.GetDlgItem(1)->GetWindowRect();
    // Four horizontal dialog units make one base width and eight vertical units one base height.
    // With a base width of 8, x = 243 becomes 243 * 8 / 4 = 486.
    EXPECT_EQ(ok.left, 243 * base.width / 4);
    // The height is the difference of two converted edges, and rounding makes that matter: a base
    // height of 13 gives 34 - 11 = 23, while converting the 14 units at once would give 22.
    EXPECT_EQ(ok.Height(), 21 * base.height / 8 - 7 * base.height / 8);
    EXPECT_EQ(demo.GetClientRect().Width(), 300 * base.width / 4);
    ASSERT_NE(demo.GetMenu(), nullptr);
    EXPECT_EQ(demo.GetMenu()->GetItemText(0), L"&File");
}

TEST_F(DialogTest, TemplatesParseStylesAndRefuseBrokenXml)
{
    // Empty text, an unclosed root, a wrong root element and a malformed inner tag each give no
    // template at all, not a partial one.
    for (const char* broken : {"", "<dialog", "<form id=\"1\"/>", "<dialog id=\"1\"><control kind=\"edit\"</dialog>"})
        EXPECT_FALSE(ui::DialogTemplate::Parse(broken).has_value()) << broken;
    const auto parsed = ui::DialogTemplate::Parse(
        "<dialog id=\"7\" width=\"40\" height=\"20\" style=\"popup|caption\" font=\"Tahoma\" size=\"9\">"
        "<control kind=\"static\" id=\"5\" text=\"\xC3\x9C\" x=\"1\" y=\"2\" width=\"30\" height=\"8\""
        " style=\"hidden ellipsis 0x100 bogus 12zz\"/><control kind=\"nothing\" id=\"6\"/></dialog>");
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(parsed->style, ui::WS_POPUP | ui::WS_CAPTION);
    EXPECT_EQ(parsed->fontFace, L"Tahoma");
    // The parser keeps the unknown kind; it is dropped later, when the dialog is built.
    ASSERT_EQ(parsed->controls.size(), 2u);
    const ui::ControlTemplate& label = parsed->controls[0];
    // The bytes C3 9C are the UTF-8 form of this letter.
    EXPECT_EQ(label.text, L"Ü");
    EXPECT_EQ(label.units, ui::Rect::FromSize(1, 2, 30, 8));
    // 0x100 is the SS_NOTIFY bit. The words "bogus" and "12zz" add nothing, so a number with
    // letters after it is not read as 12.
    EXPECT_EQ(label.style, ui::WS_CHILD | ui::SS_ENDELLIPSIS | ui::SS_NOTIFY); // hidden: not visible
    // A dialog built from it skips the unknown control kind.
    ui::Dialog dialog(*parsed);
    ASSERT_TRUE(dialog.Create());
    EXPECT_EQ(dialog.GetChildren().size(), 1u);
    EXPECT_EQ(dialog.TemplateId(), 7);
}

TEST_F(DialogTest, ControlsReportUserActionsToTheDialog)
{
    Demo demo;
    ASSERT_TRUE(demo.Create());
    auto* check = demo.Item<ui::Button>(1010);
    // Clicks through Qt as a user would, so the check changes and the command is sent in one go.
    qobject_cast<QAbstractButton*>(check->Widget())->click();
    EXPECT_TRUE(check->GetCheck());
    auto* edit = demo.Item<ui::Edit>(1020);
    edit->SetWindowText(L"abc");
    EXPECT_EQ(edit->GetWindowText(), L"abc");
    EXPECT_EQ(qobject_cast<QLineEdit*>(demo.GetDlgItem(1021)->Widget())->echoMode(), QLineEdit::Password);
    // Setting the edit's text from code reports a change as well. The whole list is compared, so
    // an extra command or another order would fail too.
    const std::vector<std::pair<unsigned, unsigned>> expected{{1010, ui::BN_CLICKED}, {1020, ui::EN_CHANGE}};
    EXPECT_EQ(demo.commands, expected);

    // Radio buttons of one group exclude each other.
    auto* one = demo.Item<ui::Button>(1011);
    auto* two = demo.Item<ui::Button>(1012);
    one->SetCheck(true);
    two->SetCheck(true);
    EXPECT_FALSE(one->GetCheck());

    // A control-channel event adds to the combo box from another thread, kept sorted.
    auto* combo = demo.Item<ui::ComboBox>(1030);
    // Qt widgets belong to the GUI thread, so the worker holds just the handle and sends messages
    // to it. WaitFor lets this thread handle them; joining first would leave both threads waiting
    // for each other.
    std::thread worker([handle = combo->Handle()] {
        ui::SendMessage(handle, ui::CB_ADDSTRING, 0, reinterpret_cast<intptr_t>(L"Pear"));
        ui::SendMessage(handle, ui::CB_ADDSTRING, 0, reinterpret_cast<intptr_t>(L"apple"));
    });
    ASSERT_TRUE(ui::seam::WaitFor([&] { return combo->GetCount() == 2; }));
    worker.join();
    // Shows that the order ignores case: by character codes "Pear" would come first, as P is 0x50
    // and a is 0x61.
    EXPECT_EQ(combo->GetLBText(0), L"apple");
    // A start of -1 searches from the first entry. SelectString accepts the beginning of a text
    // and FindStringExact wants the whole one, and both ignore case.
    EXPECT_EQ(combo->SelectString(-1, L"PE"), 1);
    EXPECT_EQ(combo->GetWindowText(), L"Pear");
    EXPECT_EQ(combo->FindStringExact(-1, L"APPLE"), 0);
    combo->SetItemData(1, 77);
    EXPECT_EQ(combo->GetItemData(1), 77);

    auto* ip = demo.Item<ui::IpAddress>(1046);
    // The first part of the address is in the highest byte: C0, A8, 01, 02 are 192, 168, 1, 2.
    ip->SetAddress(0xC0A80102);
    uint32_t address = 0;
    ASSERT_TRUE(ip->GetAddress(address));
    EXPECT_EQ(address, 0xC0A80102u);
    EXPECT_EQ(ip->GetWindowText(), L"192.168.1.2");

    auto* tabs = demo.Item<ui::TabControl>(1042);
    tabs->InsertItem(0, L"PC");
    tabs->InsertItem(1, L"Member");
    tabs->SetCurSel(1);
    EXPECT_EQ(tabs->GetCurSel(), 1);
    EXPECT_TRUE(demo.notifies.empty()); // programmatic selection is quiet

    auto* tree = demo.Item<ui::TreeView>(1041);
    tree->InsertItem(L"Default", 1);
    ui::TreeItem vip = tree->InsertItem(L"VIP", 2);
    tree->SelectItem(vip);
    EXPECT_EQ(tree->GetItemData(tree->GetSelectedItem()), 2);
    ASSERT_FALSE(demo.notifies.empty()); // tree selection notifies also when set by code
    EXPECT_EQ(demo.notifies.back(), std::make_pair(1041, ui::TVN_SELCHANGED));

    auto* progress = demo.Item<ui::ProgressBar>(1044);
    progress->SetPos(40);
    EXPECT_EQ(progress->GetPos(), 40);

    // Dragging the splitter reports the distance; the grid selects a rectangle.
    auto* splitter = demo.Item<ui::Splitter>(1004);
    EXPECT_FALSE(splitter->IsVertical());
    // This splitter is not vertical, so the way along y counts: 21 - 1 = 20.
    drag(splitter->Widget(), QPoint(10, 1), QPoint(10, 21));
    EXPECT_EQ(demo.splitterDelta, 20);

    auto* grid = demo.Item<ui::Grid>(1047);
    grid->SetSize(2, 3, 10, 10);
    // With cells of 10 by 10, the drag runs from column 0, row 0 to column 25 / 10 = 2, row 15 /
    // 10 = 1. That covers 3 * 2 = 6 cells, the last of them at x 2, y 1.
    drag(grid->Widget(), QPoint(2, 2), QPoint(25, 15));
    const auto cells = grid->GetSelectedCells();
    ASSERT_EQ(cells.size(), 6u);
    EXPECT_EQ(cells.back(), (ui::Point{2, 1}));
    EXPECT_EQ(demo.lastList.header.code, ui::NM_CLICK);
}

TEST_F(DialogTest, ListViewKeepsDataStatesAndSortsByCallback)
{
    Demo demo;
    ASSERT_TRUE(demo.Create());
    auto* list = demo.Item<ui::ListView>(1040);
    list->InsertColumn(0, L"Name", ui::ColumnAlign::Left, 60);
    list->InsertColumn(1, L"Cost", ui::ColumnAlign::Right, 50);
    const std::vector<std::pair<std::wstring, int>> rows{{L"PC3", 30}, {L"PC1", 10}, {L"PC2", 20}};
    for (const auto& [name, id] : rows) {
        const int row = list->InsertItem(list->GetItemCount(), name);
        list->SetItemText(row, 1, std::to_wstring(id));
        // The data value stays with its row when rows move, and it is what the sort callback
        // receives in place of row numbers.
        list->SetItemData(row, id);
    }
    EXPECT_EQ(list->GetColumnAlign(1), ui::ColumnAlign::Right);
    EXPECT_EQ(list->GetColumnWidth(1), 50);
    // Marks the row of PC3, which has the data value 30. The mask ~0u lets the call set or clear
    // every state bit.
    list->SetItemState(0, ui::LVIS_SELECTED | ui::LVIS_FOCUSED | ui::LVIS_CUT, ~0u);
    // Sorting by 10, 20, 30 moves PC3 from row 0 to row 2. Its states have to move along, so the
    // checks below look for them at row 2.
    list->SortItems([](intptr_t a, intptr_t b) { return static_cast<int>(a - b); });
    EXPECT_EQ(list->GetItemText(0, 0), L"PC1");
    EXPECT_EQ(list->GetItemText(2, 1), L"30");
    EXPECT_EQ(list->FindItemByData(30), 2);
    EXPECT_EQ(list->GetItemState(2, ~0u), ui::LVIS_SELECTED | ui::LVIS_FOCUSED | ui::LVIS_CUT);
    EXPECT_EQ(list->GetSelectedRows(), std::vector<int>{2});
    // There is no row 7: a change is refused, and reading gives an empty text.
    EXPECT_FALSE(list->SetItemText(7, 0, L"x"));
    EXPECT_EQ(list->GetItemText(7, 0), L"");

    // A click below the last row is reported with no row.
    demo.ShowWindow(ui::Show::Normal);
    // An item view receives its mouse events in the viewport, not in the frame around it. Two
    // pixels above the lower edge there is no row, as the list holds just three.
    QWidget* viewport = list->Widget()->findChild<QAbstractItemView*>()->viewport();
    click(viewport, QPoint(5, viewport->height() - 2));
    EXPECT_EQ(demo.lastList.header.code, ui::NM_CLICK);
    EXPECT_EQ(demo.lastList.row, -1);

    // Icon view: the same rows at given positions.
    list->SetMode(ui::ListMode::Icon);
    ASSERT_TRUE(list->SetItemPosition(1, {96, 77}));
    EXPECT_EQ(list->GetItemPosition(1), (ui::Point{96, 77}));
    ui::Point origin;
    const QPixmap dragged = list->CreateDragImage({1, 2}, origin);
    EXPECT_FALSE(dragged.isNull());
    // Without rows there is nothing to draw, and the image is null.
    EXPECT_TRUE(list->CreateDragImage({}, origin).isNull());
    EXPECT_TRUE(list->DeleteItem(0));
    EXPECT_EQ(list->GetItemCount(), 2);
}

TEST_F(DialogTest, ModalDialogRunsItsLoopWithOtherTimersAndEndsByKeys)
{
    // A second window that counts its timer messages, to show that a modal loop elsewhere does not
    // stop them.
    struct Ticker : ui::Dialog {
        Ticker() : ui::Dialog(kDemo) {}
        int ticks = 0;
        intptr_t WindowProc(unsigned msg, uintptr_t wParam, intptr_t lParam) override
        {
            if (msg == ui::WM_TIMER)
                ++ticks;
            return ui::Dialog::WindowProc(msg, wParam, lParam);
        }
    } other;
    ASSERT_TRUE(other.Create());
    other.SetTimer(5, 1);

    // Enter gives the default button's command; the modal loop keeps the other window ticking.
    Demo demo;
    demo.onInit = [&] {
        // DoModal does not return until the dialog ends, so the steps that end it are queued
        // beforehand and run inside its loop.
        ui::seam::RunSoon([&] {
            // The time limit turns a stalled timer into a failed tick count below instead of an
            // endless wait.
            ui::seam::WaitFor([&] { return other.ticks >= 3; }, 2000);
            ASSERT_EQ(ui::seam::FindDialog(kDemo), &demo);
            sendKey(demo.Widget(), Qt::Key_Return);
        });
    };
    EXPECT_EQ(demo.DoModal(), ui::IDOK);
    EXPECT_GE(other.ticks, 3);
    EXPECT_EQ(demo.okCount, 1);
    // The window is gone after DoModal, but the object and its counters can still be read.
    EXPECT_FALSE(demo.IsWindow());

    // Both ways out have to give the same result: the window's close box, and Escape pressed in an
    // edit, which must pass the key up to the dialog.
    for (const bool closeBox : {false, true}) {
        Demo cancelled;
        cancelled.onInit = [&] {
            ui::seam::RunSoon([&] {
                if (closeBox)
                    cancelled.Widget()->close();
                else
                    sendKey(cancelled.GetDlgItem(1020)->Widget(), Qt::Key_Escape);
            });
        };
        EXPECT_EQ(cancelled.DoModal(), ui::IDCANCEL) << closeBox;
    }

    // A missing template cannot be shown.
    ui::Dialog missing(424242);
    // -1 is no button's id, so a caller can tell a failed start from an answer.
    EXPECT_EQ(missing.DoModal(), -1);
    EXPECT_FALSE(missing.Create());
}

TEST_F(DialogTest, InputIsOfferedToTheProgramAndTheWindowsAroundTheTargetFirst)
{
    struct Searching : Demo {
        int searches = 0;
        bool PreTranslateMessage(ui::Window& target, unsigned msg, uintptr_t wParam, intptr_t) override
        {
            // Enter in the search edit runs the search instead of closing the dialog.
            if (msg == ui::WM_KEYDOWN && wParam == ui::VK_RETURN && target.GetDlgCtrlID() == 1020) {
                ++searches;
                // True ends the key's way here, so it does not press the default button.
                return true;
            }
            return false;
        }
    } demo;
    ASSERT_TRUE(demo.Create());
    OfferedInput seen;
    // The dialog takes this Enter, so okCount stays 0, but the program's filter has already been
    // offered it.
    sendKey(demo.GetDlgItem(1020)->Widget(), Qt::Key_Return);
    EXPECT_EQ(demo.searches, 1);
    EXPECT_EQ(demo.okCount, 0);
    click(demo.GetDlgItem(1010)->Widget(), QPoint(2, 2), Qt::RightButton);
    sendKey(demo.GetDlgItem(1022)->Widget(), Qt::Key_Return); // a multi-line edit without want-return
    EXPECT_EQ(demo.okCount, 1);
    // The first entry is the Enter that the dialog took for itself, which shows that the filter is
    // asked before the window.
    const std::vector<unsigned> expected{ui::WM_KEYDOWN, ui::WM_RBUTTONDOWN, ui::WM_KEYDOWN};
    EXPECT_FALSE(demo.IsWindow()); // OK ended the modeless dialog
    EXPECT_EQ(seen.messages, expected); // each input once, also where a child passed it on
}

TEST_F(DialogTest, AQtDialogOverAWindowKeepsItsKeysAndTheProgramStillSeesThem)
{
    struct Eating : Demo {
        int eaten = 0;
        bool PreTranslateMessage(ui::Window&, unsigned msg, uintptr_t wParam, intptr_t) override
        {
            // Would take Return and Escape from anywhere, so a key wrongly offered from the Qt
            // dialog would show in eaten.
            const bool taken = msg == ui::WM_KEYDOWN && (wParam == ui::VK_RETURN || wParam == ui::VK_ESCAPE);
            eaten += taken ? 1 : 0;
            return taken;
        }
    } demo;
    ASSERT_TRUE(demo.Create());
    OfferedInput seen;
    // Like a file dialog opened over the window: Return reaches its field, Escape closes it.
    QDialog own(demo.Widget());
    // Both Qt objects live on the stack and have a parent. They are declared after it and so are
    // destroyed before it; otherwise the parent would delete them as its children.
    QLineEdit field(&own);
    int returns = 0;
    QObject::connect(&field, &QLineEdit::returnPressed, [&] { ++returns; });
    // show returns at once, unlike exec, so the test can go on to send the keys itself.
    own.show();
    sendKey(&field, Qt::Key_Return);
    sendKey(&field, Qt::Key_Escape);
    EXPECT_EQ(returns, 1);
    EXPECT_FALSE(own.isVisible());
    EXPECT_EQ(demo.eaten, 0);
    // The window's own controls still offer theirs to it.
    sendKey(demo.GetDlgItem(1020)->Widget(), Qt::Key_Return);
    EXPECT_EQ(demo.eaten, 1);
    // Two keys went to the Qt dialog and one to the window's own edit. The filter was offered all
    // three, while the window was asked about the last one alone.
    const std::vector<unsigned> expected{ui::WM_KEYDOWN, ui::WM_KEYDOWN, ui::WM_KEYDOWN};
    EXPECT_EQ(seen.messages, expected);
}

TEST_F(DialogTest, ScreenshotHasTheDialogsSizeAndControlColours)
{
    Demo demo;
    ASSERT_TRUE(demo.Create());
    auto* label = demo.Item<ui::Static>(1000);
    // Colours have red in the lowest byte, as a Win32 COLORREF does, so 0x0000FF is red and not
    // blue.
    label->SetColors(0x000000, 0x0000FF); // red background
    auto* grid = demo.Item<ui::Grid>(1047);
    grid->SetSize(2, 2, 20, 20);
    grid->SetCell(1, 1, {3, L"", 0x00FF00, 0x00FF00}); // green cell
    const QImage image = ui::seam::Grab(demo);
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), demo.Widget()->size());
    const qreal scale = image.devicePixelRatio();
    auto pixelAt = [&](ui::Window& control, int x, int y) {
        // Widget positions are logical and the image has device pixels, so the point is first
        // mapped to the dialog and then scaled.
        const QPoint at = control.Widget()->mapTo(demo.Widget(), QPoint(x, y)) * scale;
        return image.pixelColor(at);
    };
    // Close to the upper right corner, where a letter of the text is less likely to be hit than
    // the background.
    EXPECT_EQ(pixelAt(*label, label->GetClientRect().Width() - 2, 1), QColor(255, 0, 0));
    // With cells of 20 by 20, (30, 30) lies in column 1, row 1, which is the green cell, and (5,
    // 5) in the untouched first one.
    EXPECT_EQ(pixelAt(*grid, 30, 30), QColor(0, 255, 0));
    EXPECT_EQ(pixelAt(*grid, 5, 5), QColor(255, 255, 224)); // the default cell colour
    EXPECT_TRUE(ui::seam::SavePng(demo, (std::filesystem::temp_directory_path() / "vantrel-demo.png").wstring()));
}

TEST_F(DialogTest, MessageBoxesAreAnsweredByTheSeamAndShownForWorkers)
{
    // The answer is queued before the call and returned in place of a user's.
    ui::seam::AnswerNextMessageBox(ui::IDNO);
    EXPECT_EQ(ui::MessageBox(0, L"Do you want to stop?", L"Vantrel", ui::MB_YESNO | ui::MB_ICONQUESTION), ui::IDNO);
    EXPECT_EQ(ui::seam::LastMessageBox().text, L"Do you want to stop?");

    // Without an answer prepared the GUI thread shows the box while the worker waits; the box
    // runs its own loop, in which a polling timer finds and answers it.
    std::atomic<int> result{0};
    QString shownText;
    bool defaultIsNo = false;
    bool topmost = false;
    QTimer poll;
    int polls = 0;
    // Runs inside the box's own loop. What the checks need is copied out here, because the box is
    // gone once its answer has been given.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) {
            // Gives up after some 500 rounds of 5 ms, about 2.5 seconds, so the timer does not go
            // on if no box appears.
            if (++polls > 500)
                poll.stop();
            return;
        }
        // Stopped before the click, so that no later tick looks for a box again.
        poll.stop();
        shownText = box->text();
        defaultIsNo = static_cast<QAbstractButton*>(box->defaultButton()) == box->button(QMessageBox::No);
        topmost = box->windowFlags() & Qt::WindowStaysOnTopHint;
        // Clicks Yes although No is the default, so a result of IDYES must come from this click.
        box->button(QMessageBox::Yes)->click();
    });
    poll.start(5);
    std::thread worker([&] {
        result = ui::MessageBox(0, L"From a worker", L"Vantrel",
                                ui::MB_YESNO | ui::MB_DEFBUTTON2 | ui::MB_TOPMOST);
    });
    // No answer has the value 0, so it can mean "still waiting". Handling events here is what lets
    // the box appear for the worker.
    ASSERT_TRUE(ui::seam::WaitFor([&] { return result.load() != 0; }));
    worker.join();
    EXPECT_EQ(shownText, "From a worker");
    EXPECT_TRUE(defaultIsNo);
    EXPECT_TRUE(topmost);
    EXPECT_EQ(result.load(), ui::IDYES);
    // The flag counts in button order, so the second of Yes and No is No. Without a flag the first
    // button is the default.
    EXPECT_EQ(ui::DefaultButton(ui::MB_YESNO | ui::MB_DEFBUTTON2), ui::IDNO);
    EXPECT_EQ(ui::DefaultButton(ui::MB_OKCANCEL), ui::IDOK);
}

TEST_F(DialogTest, PopupMenuRunsTheCommandUpdatePassAndReturnsTheChoice)
{
    struct Owner : ui::Dialog {
        Owner() : ui::Dialog(kDemo) {}
        int passes = 0;
        unsigned command = 0;
        intptr_t WindowProc(unsigned msg, uintptr_t wParam, intptr_t lParam) override
        {
            // Arrives before the choice is made, with the menu itself in wParam, so the owner can
            // still grey items for this popup.
            if (msg == ui::WM_INITMENUPOPUP) {
                ++passes;
                reinterpret_cast<ui::Menu*>(wParam)->EnableItem(32802, false);
                return 0;
            }
            if (msg == ui::WM_COMMAND && ui::LoWord(wParam) > 100)
                command = ui::LoWord(wParam);
            return ui::Dialog::WindowProc(msg, wParam, lParam);
        }
    } owner;
    ASSERT_TRUE(owner.Create());
    ui::Menu* file = owner.GetMenu()->GetSubMenu(0);
    ASSERT_NE(file, nullptr);
    ui::seam::ChooseNextPopupCommand(32801);
    EXPECT_EQ(file->TrackPopupMenu(owner), 32801u);
    // The choice comes back as the return value and also reaches the owner as a command.
    EXPECT_EQ(owner.command, 32801u);
    ui::seam::ChooseNextPopupCommand(32802); // greyed by the update pass: nothing chosen
    EXPECT_EQ(file->TrackPopupMenu(owner, nullptr, true), 0u);
    // One pass for each popup, including the one in which nothing could be chosen.
    EXPECT_EQ(owner.passes, 2);
    EXPECT_FALSE(file->IsItemEnabled(32802));

    // The window's menu bar shows the model's texts.
    auto* bar = owner.Widget()->findChild<QMenuBar*>();
    ASSERT_NE(bar, nullptr);
    ASSERT_EQ(bar->actions().size(), 2);
    EXPECT_EQ(bar->actions()[1]->text(), "&Help");
    // The id is found in nested menus too: the item was the last one in the second submenu of the
    // second top menu, which is empty afterwards.
    EXPECT_TRUE(owner.GetMenu()->DeleteItemById(32803));
    EXPECT_EQ(owner.GetMenu()->GetSubMenu(1)->GetSubMenu(1)->GetItemCount(), 0);
}

} // namespace
