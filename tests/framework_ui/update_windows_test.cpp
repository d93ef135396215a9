// The update run's windows: the download window with its progress bar and the boxes.
#include <gtest/gtest.h>

#include "framework/ui/UpdateWindows.h"
#include "platform/ui/Controls.h"
#include "platform/WindowMessages.h"
#include "platform/ui/TestSeam.h"

namespace {

class UpdateWindowsTest : public ::testing::Test {
protected:
    // Runs once before the first test of the suite, as the windows need an application to exist.
    static void SetUpTestSuite() { ui::seam::EnsureApplication(); }
};

TEST_F(UpdateWindowsTest, TheDownloadWindowShowsTheProgressUntilItCloses)
{
    CUpdateWindows windows;
    // The é checks that a title outside ASCII arrives unchanged.
    windows.OpenDownloadWindow(L"Vantrel Café Update");
    ui::Dialog* dialog = windows.DownloadWindow();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->GetWindowText(), L"Vantrel Café Update");
    EXPECT_TRUE(dialog->IsWindowVisible());
    auto* bar = dialog->Item<ui::ProgressBar>(CUpdateWindows::kProgressId);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->ClassName(), L"msctls_progress32");
    // The template's 181 dialog units are converted by the dialog itself, so the expected pixel
    // width follows its font instead of being a fixed number.
    EXPECT_EQ(bar->GetWindowRect().Width(),
              dialog->MapDialogRect(ui::Rect::FromSize(29, 16, 181, 13)).Width());
    // Both ends of the range and a value between them.
    for (const int percent : {0, 40, 100}) {
        windows.SetDownloadProgress(percent);
        EXPECT_EQ(bar->GetPos(), percent);
    }
    windows.CloseDownloadWindow();
    EXPECT_EQ(windows.DownloadWindow(), nullptr);
    // Checks the list of all dialogs too, since a null DownloadWindow() alone would not show that
    // the dialog itself is gone.
    EXPECT_TRUE(ui::Dialog::AllDialogs().empty());
    windows.SetDownloadProgress(50); // after the close: nothing to update
}

TEST_F(UpdateWindowsTest, MessagesAreInformationBoxesAndTheOfferAsksYesOrNo)
{
    CUpdateWindows windows;
    // The answer has to be set before the call that opens the box, because the test cannot act
    // while that call waits for one.
    ui::seam::AnswerNextMessageBox(ui::IDOK);
    windows.ShowMessage(L"Already up to date!", L"Update");
    ui::seam::MessageBoxRecord box = ui::seam::LastMessageBox();
    EXPECT_EQ(box.text, L"Already up to date!");
    EXPECT_EQ(box.caption, L"Update");
    // The mask picks out the icon bits, so other flags in the same value do not affect the
    // comparison.
    EXPECT_EQ(box.flags & ui::MB_ICONMASK, ui::MB_ICONINFORMATION);

    struct Case {
        int answer;
        bool yes;
    } cases[] = {{ui::IDYES, true}, {ui::IDNO, false}};
    // Each answer is set afresh, as it serves one box only: IDYES must come back as true, IDNO as
    // false.
    for (const Case& c : cases) {
        ui::seam::AnswerNextMessageBox(c.answer);
        EXPECT_EQ(windows.AskOffer(L"Vantrel New version available. Upgrade now?", L"Vantrel Update"), c.yes);
        box = ui::seam::LastMessageBox();
        EXPECT_EQ(box.text, L"Vantrel New version available. Upgrade now?");
        EXPECT_EQ(box.caption, L"Vantrel Update");
        EXPECT_EQ(box.flags & ui::MB_TYPEMASK, ui::MB_YESNO);
        // Topmost is a separate bit outside the type mask, hence a check of its own.
        EXPECT_TRUE(box.flags & ui::MB_TOPMOST);
    }
}

} // namespace
