// The splash (shown only with a readable splash.bmp, closed by the first press, which goes no
// further, or by its timer) and the splitter bar (its direction, its range, the edges it moves).
#include "framework/ui/SplitterControl.h"
#include "framework/ui/WndSplash.h"

#include <QImage>

#include <gtest/gtest.h>

#include "framework/Log.h"
#include "framework_ui/support/LanguageProgramFolder.h"
#include "platform/ui/Desktop.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/TestSeam.h"

namespace {

// A dialog that counts the presses it gets and the splitter's distances.
class Owner : public ui::Dialog {
public:
    Owner() : ui::Dialog(9000) {}
    int presses = 0;
    std::vector<int> moves;
    intptr_t WindowProc(unsigned msg, uintptr_t wParam, intptr_t lParam) override
    {
        if (msg == ui::WM_LBUTTONDOWN)
            ++presses;
        if (msg == ui::WM_NOTIFY && reinterpret_cast<const ui::NotifyHeader*>(lParam)->code == ui::SPLITTER_MOVED)
            moves.push_back(reinterpret_cast<const ui::SplitterNotify*>(lParam)->delta);
        return ui::Dialog::WindowProc(msg, wParam, lParam);
    }
};

class SplashTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ui::seam::EnsureApplication(); }
    void SetUp() override
    {
        ASSERT_TRUE(owner_.Create());
        owner_.ShowWindow(ui::Show::Normal);
    }
    LanguageProgramFolder folder_;
    Owner owner_;
};

TEST_F(SplashTest, NoReadableSplashBitmapShowsNoSplash)
{
    EXPECT_FALSE(CWndSplash::ShowSplash(owner_));
    folder_.Write("../splash.bmp", "BM not a picture");
    EXPECT_FALSE(CWndSplash::ShowSplash(owner_));
    EXPECT_EQ(CWndSplash::Current(), nullptr);
}

TEST_F(SplashTest, FirstPressClosesTheSplashAndGoesNoFurther)
{
    QImage picture(120, 80, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    ASSERT_TRUE(picture.save(QString::fromStdWString(GetExeFolder() + L"/splash.bmp"), "BMP"));
    ASSERT_TRUE(CWndSplash::ShowSplash(owner_));
    CWndSplash* splash = CWndSplash::Current();
    ASSERT_NE(splash, nullptr);
    EXPECT_EQ(splash->GetClientRect(), ui::Rect::FromSize(0, 0, 120, 80));
    EXPECT_FALSE(CWndSplash::ShowSplash(owner_)); // one at a time
    const QImage shown = ui::seam::Grab(*splash);
    EXPECT_EQ(shown.pixelColor(60 * shown.devicePixelRatio(), 40 * shown.devicePixelRatio()), QColor(Qt::blue));

    ui::seam::ClickAt(owner_, 200, 150);
    EXPECT_EQ(CWndSplash::Current(), nullptr);
    EXPECT_EQ(owner_.presses, 0);
    ui::seam::ClickAt(owner_, 200, 150);
    EXPECT_EQ(owner_.presses, 1);

    // The timer closes it too.
    ASSERT_TRUE(CWndSplash::ShowSplash(owner_));
    CWndSplash::Current()->SendMessage(ui::WM_TIMER, CWndSplash::kCloseTimer);
    EXPECT_EQ(CWndSplash::Current(), nullptr);
    CWndSplash::SetSplashWanted(false);
    EXPECT_FALSE(CWndSplash::ShowSplash(owner_));
    CWndSplash::SetSplashWanted(true);
}

TEST_F(SplashTest, SplitterMovesWithinItsRangeAndItsNeighboursNeverOverlap)
{
    CSplitterControl bar(owner_, ui::Rect::FromSize(100, 10, 5, 200));
    EXPECT_TRUE(bar.IsVertical());
    EXPECT_EQ(bar.GetDlgCtrlID(), CSplitterControl::kControlId);
    EXPECT_EQ(bar.Widget()->cursor().shape(), Qt::SizeHorCursor);
    ui::seam::DragFromTo(bar, 2, 50, 50, 50);
    EXPECT_TRUE(owner_.moves.empty()); // the first range is the bar's own place
    bar.SetRange(0, 300);
    ui::seam::DragFromTo(bar, 2, 50, 50, 50);
    ASSERT_EQ(owner_.moves, std::vector<int>{48});
    EXPECT_EQ(bar.GetWindowRect().left, 148);

    CSplitterControl flat(owner_, ui::Rect::FromSize(10, 100, 200, 40));
    EXPECT_FALSE(flat.IsVertical());
    EXPECT_EQ(flat.GetWindowRect().Height(), CSplitterControl::kThickness);

    // The bar dragged down by 20: the area above grows, the area below shrinks from the top.
    ui::Window& above = *owner_.GetDlgItem(1040);
    ui::Window& below = *owner_.GetDlgItem(1044);
    above.MoveWindow(ui::Rect{7, 50, 147, 100});
    below.MoveWindow(ui::Rect{7, 105, 147, 180});
    CSplitterControl::MoveEdge(CSplitterControl::EDGE_BOTTOM, above, 20);
    CSplitterControl::MoveEdge(CSplitterControl::EDGE_TOP, below, 20);
    EXPECT_EQ(above.GetWindowRect(), (ui::Rect{7, 50, 147, 120}));
    EXPECT_EQ(below.GetWindowRect(), (ui::Rect{7, 125, 147, 180}));
    EXPECT_LT(above.GetWindowRect().bottom, below.GetWindowRect().top);
}

} // namespace
