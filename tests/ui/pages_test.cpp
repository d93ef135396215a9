// Pages: property sheets, dialogs inside another window, popup windows, the system menu model.
#include <QPainter>
#include <QTabWidget>

#include <gtest/gtest.h>

#include "platform/ui/Controls.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/Menu.h"
#include "platform/ui/PropertySheet.h"
#include "platform/ui/TestSeam.h"

namespace {

// Every page and dialog here is built from this one template. The tests rely on it holding an edit
// with id 1000 and a date picker with id 1002.
constexpr int kPage = 9001;

// Counts the calls the sheet makes and lets a test steer validation: OnKillActive returns `valid`,
// so setting it to false makes the page refuse to be left, whether by a page change or by OK.
class CountingPage : public ui::PropertyPage {
public:
    CountingPage() : ui::PropertyPage(kPage) {}
    int activations = 0;
    int applies = 0;
    bool valid = true;
    bool OnSetActive() override
    {
        ++activations;
        return true;
    }
    bool OnKillActive() override { return valid; }
    void OnApply() override { ++applies; }
};

class PagesTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ui::seam::EnsureApplication(); }
};

// The three pages end in different states: general is shown first, client is built when it is
// activated, and notification is never opened. OK must call OnApply on the first two only.
TEST_F(PagesTest, SheetBuildsPagesWhenShownAndAppliesOnlyThoseOnOk)
{
    CountingPage general;
    CountingPage client;
    CountingPage notification;
    ui::PropertySheet sheet(L"Settings");
    sheet.AddPage(general, L"General");
    sheet.AddPage(client, L"Client");
    sheet.AddPage(notification, L"Notification");
    sheet.SetButtonTexts(L"OK", L"Abbrechen");
    bool keptOpen = false;
    // DoModal does not return until a button closes the sheet, so the steps are queued beforehand
    // and run while it is open. Called directly, they would find no page built yet.
    ui::seam::RunSoon([&] {
        EXPECT_EQ(sheet.GetActiveIndex(), 0);
        EXPECT_TRUE(general.IsWindow());
        EXPECT_FALSE(client.IsWindow());
        sheet.SetPageTitle(1, L"Kunde");
        ASSERT_TRUE(sheet.SetActivePage(1));
        EXPECT_TRUE(client.IsWindow());
        EXPECT_EQ(client.GetDlgItem(1000)->ClassName(), L"Edit");
        client.valid = false; // a value that does not validate keeps the sheet open
        EXPECT_FALSE(sheet.SetActivePage(0));
        // The first OK meets client with valid == false, so nothing closes and no page is applied;
        // the second closes the sheet. Had the refused OK applied general before asking client,
        // general.applies would end at 2 instead of 1.
        sheet.PressButton(ui::IDOK);
        // Recorded here and checked later, because the page windows no longer exist once DoModal
        // has returned.
        keptOpen = client.IsWindow();
        client.valid = true;
        sheet.PressButton(ui::IDOK);
    });
    EXPECT_EQ(sheet.DoModal(), ui::IDOK);
    EXPECT_TRUE(keptOpen);
    EXPECT_EQ(general.applies, 1);
    EXPECT_EQ(client.applies, 1);
    EXPECT_EQ(notification.applies, 0); // never shown: never built, never applied
    EXPECT_FALSE(notification.IsWindow());
    // Still 1, because the attempt to go back to page 0 was refused before general could be
    // activated again.
    EXPECT_EQ(general.activations, 1);
    EXPECT_FALSE(general.IsWindow()); // pages go with the sheet

    // The same sheet object runs a second time. The counters carry on from the first run, so an
    // unchanged 1 shows that Cancel applied nothing.
    ui::seam::RunSoon([&] { sheet.PressButton(ui::IDCANCEL); });
    EXPECT_EQ(sheet.DoModal(), ui::IDCANCEL);
    EXPECT_EQ(general.applies, 1);
}

TEST_F(PagesTest, ChildDialogLivesInItsParentsClientArea)
{
    ui::Dialog host(kPage);
    ASSERT_TRUE(host.Create());
    ui::Dialog page(kPage);
    const ui::Rect place = ui::Rect::FromSize(10, 20, 150, 60);
    ASSERT_TRUE(page.CreateChild(host, &place));
    EXPECT_FALSE(page.Widget()->isWindow());
    EXPECT_EQ(page.GetParent(), &host);
    EXPECT_EQ(page.GetWindowRect(), place);
    // The host was created but not shown, so the child's visibility is compared with the host's
    // and not with a fixed value.
    EXPECT_TRUE(page.IsWindowVisible() == host.IsWindowVisible());

    // The date picker offers "no date".
    auto* date = page.Item<ui::DateTimePicker>(1002);
    // GetTime reports through its return value whether a date is set and writes the date into
    // `when`. After SetNone only the return value is checked, so `when` tells nothing by then.
    std::time_t when = 0;
    date->SetTime(1700000000);
    EXPECT_TRUE(date->GetTime(when));
    EXPECT_EQ(when, 1700000000);
    date->SetNone();
    EXPECT_FALSE(date->GetTime(when));
}

TEST_F(PagesTest, PopupWindowPaintsItselfAboveItsOwner)
{
    // WM_PAINT is handled completely here, with the painter passed in wParam. WM_CREATE only sets
    // the flag and then goes on to the base class like the other messages.
    struct Splash : ui::PopupWindow {
        intptr_t WindowProc(unsigned msg, uintptr_t wParam, intptr_t lParam) override
        {
            if (msg == ui::WM_PAINT) {
                reinterpret_cast<QPainter*>(wParam)->fillRect(0, 0, 40, 30, QColor(0, 0, 255));
                return 0;
            }
            if (msg == ui::WM_CREATE)
                created = true;
            return ui::PopupWindow::WindowProc(msg, wParam, lParam);
        }
        bool created = false;
    } splash;
    ASSERT_TRUE(splash.Create(nullptr, ui::Rect::FromSize(5, 5, 40, 30), ui::WS_EX_TOOLWINDOW | ui::WS_EX_TOPMOST));
    EXPECT_TRUE(splash.created);
    // A window that exists already refuses a second Create. The flags read below therefore still
    // come from the first call, the one that asked for the tool window and topmost styles.
    EXPECT_FALSE(splash.Create(nullptr, ui::Rect::FromSize(5, 5, 40, 30)));
    const auto flags = splash.Widget()->windowFlags();
    EXPECT_TRUE(flags & Qt::FramelessWindowHint);
    EXPECT_TRUE(flags & Qt::WindowStaysOnTopHint);
    const QImage shot = ui::seam::Grab(splash);
    EXPECT_EQ(shot.size(), QSize(40, 30));
    // The fill covers the whole 40 by 30 window, and (20, 15) is its middle.
    EXPECT_EQ(shot.pixelColor(20, 15), QColor(0, 0, 255));
}

TEST_F(PagesTest, TopLevelWindowsAreFoundByTheirClassName)
{
    {
        ui::Dialog main(kPage);
        main.SetClassName(L"VantrelNotification");
        ASSERT_TRUE(main.Create());
        EXPECT_EQ(ui::FindWindowByClass(L"VantrelNotification"), &main);
        // Declared after `main`, so it is destroyed first, while its parent still exists. The
        // inner block ends both before the last lookup, which must no longer find the class name.
        ui::Dialog page(kPage);
        page.SetClassName(L"VantrelPage");
        ASSERT_TRUE(page.CreateChild(main));
        EXPECT_EQ(ui::FindWindowByClass(L"VantrelPage"), nullptr); // children are not top-level
    }
    EXPECT_EQ(ui::FindWindowByClass(L"VantrelNotification"), nullptr);
}

TEST_F(PagesTest, SystemMenuIsAModelProgramsCanTrim)
{
    ui::Dialog host(kPage);
    ASSERT_TRUE(host.Create());
    // Held by reference: the edits have to reach the host's own menu, which is fetched again below
    // to prove it.
    ui::Menu& menu = host.GetSystemMenu();
    EXPECT_EQ(menu.GetItemCount(), 7);
    // Seven items less these four leave three; the separator and the About item make five, which
    // puts About, with id 16, at index 4.
    for (const unsigned id : {ui::SC_SIZE, ui::SC_MOVE, ui::SC_MAXIMIZE, ui::SC_RESTORE})
        EXPECT_TRUE(menu.DeleteItemById(id));
    menu.AppendSeparator();
    menu.AppendItem(16, L"&About Vantrel...");
    EXPECT_EQ(host.GetSystemMenu().GetItemCount(), 5); // minimise, separator, close, separator, about
    EXPECT_EQ(host.GetSystemMenu().GetItemId(4), 16u);
}

} // namespace
