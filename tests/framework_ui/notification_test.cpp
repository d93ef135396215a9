// The toast at the bottom right of the work area and the self-closing message box.
#include <atomic>
#include <thread>
#include <vector>

#include <QAbstractButton>
#include <QApplication>
#include <QGuiApplication>
#include <QMessageBox>
#include <QMouseEvent>
#include <QScreen>
#include <QTimer>

#include <gtest/gtest.h>

#include "framework/ui/DlgNotification.h"
#include "framework/ui/MessageBoxDelay.h"
#include "platform/ui/TestSeam.h"

namespace {

class NotificationTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ui::seam::EnsureApplication(); }
    void TearDown() override
    {
        if (CDlgNotification* open = CDlgNotification::Current())
            open->DestroyWindow();
    }
};

// Runs the code on every poll of the GUI loop (also inside a message box) until it returns true.
class Poller {
public:
    explicit Poller(std::function<bool(QMessageBox&)> step) : step_(std::move(step))
    {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (++polls_ > 2000 || (box && step_(*box)))
                timer_.stop();
        });
        timer_.start(2);
    }

private:
    std::function<bool(QMessageBox&)> step_;
    QTimer timer_;
    int polls_ = 0;
};

TEST_F(NotificationTest, PlacementIsTwentyOnePixelsOffTheWorkAreasCorner)
{
    EXPECT_EQ(CDlgNotification::Placement({0, 0, 1920, 1040}, {200, 20}), ui::Rect::FromSize(1699, 999, 220, 40));
    EXPECT_EQ(CDlgNotification::Placement({100, 50, 900, 650}, {0, 0}), ui::Rect::FromSize(879, 629, 20, 20));
}

TEST_F(NotificationTest, ToastAppearsAtTheBottomRightOnceAndClosesOnItsTimer)
{
    ASSERT_TRUE(ShowNotification(L"Your session ends in 5 minutes."));
    CDlgNotification* toast = CDlgNotification::Current();
    ASSERT_NE(toast, nullptr);
    EXPECT_FALSE(ShowNotification(L"A second toast")); // one at a time, the first unchanged
    EXPECT_EQ(toast->Text(), L"Your session ends in 5 minutes.");

    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    const ui::Rect expected = CDlgNotification::Placement(
        {area.x(), area.y(), area.x() + area.width(), area.y() + area.height()}, toast->MeasureText());
    EXPECT_EQ(expected.right, area.x() + area.width() - 1); // 21 off the corner, 20 wider than the text
    EXPECT_EQ(expected.bottom, area.y() + area.height() - 1);
    EXPECT_EQ(toast->GetWindowRect(), expected);
    EXPECT_GT(toast->MeasureText().width, 100);
    EXPECT_TRUE(toast->IsWindowVisible());
    EXPECT_TRUE(toast->Widget()->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(toast->GetExStyle() & ui::WS_EX_TOOLWINDOW);

    // Yellow behind black text.
    const QImage shot = ui::seam::Grab(*toast);
    EXPECT_EQ(shot.pixelColor(2, 2), QColor(255, 255, 0));
    bool dark = false;
    for (int x = 0; x < shot.width() && !dark; ++x)
        dark = shot.pixelColor(x, shot.height() / 2).lightness() < 64;
    EXPECT_TRUE(dark);

    // The close timer runs for 10 s; its tick closes the toast, after which a new one may show.
    const auto timers = toast->Widget()->findChildren<QTimer*>();
    ASSERT_EQ(timers.size(), 1);
    EXPECT_EQ(timers[0]->interval(), 10000);
    EXPECT_TRUE(timers[0]->isActive());
    timers[0]->start(1); // the same timer, sooner
    ASSERT_TRUE(ui::seam::WaitFor([] { return CDlgNotification::Current() == nullptr; }));
    // From a worker the GUI thread makes it.
    std::atomic<int> shown{-1};
    std::thread worker([&] { shown = ShowNotification(L"Two lines\nof text") ? 1 : 0; });
    ASSERT_TRUE(ui::seam::WaitFor([&] { return shown.load() >= 0; }));
    worker.join();
    EXPECT_EQ(shown.load(), 1);
    const ui::Size twoLines = CDlgNotification::Current()->MeasureText();
    EXPECT_GT(twoLines.height, 30);
}

TEST_F(NotificationTest, ToastClosesOnAClickOrAKey)
{
    for (const bool byKey : {false, true}) {
        ASSERT_TRUE(ShowNotification(L"Click me"));
        CDlgNotification* toast = CDlgNotification::Current();
        if (byKey) {
            QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QCoreApplication::sendEvent(toast->Widget(), &escape);
        } else {
            QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::LeftButton,
                              Qt::NoModifier);
            QCoreApplication::sendEvent(toast->ClientWidget(), &press);
        }
        EXPECT_EQ(CDlgNotification::Current(), nullptr) << byKey;
        ui::seam::WaitFor([] { return false; }, 10); // the widget goes later
    }
}

TEST_F(NotificationTest, DelayBoxCountsDownInItsCaptionAndClosesItself)
{
    // A worker asks; the GUI thread shows the box; the test drives the count-down.
    CMessageBoxDelay delay(L"Vantrel", 3600 * 1000);
    std::vector<std::wstring> captions;
    Poller poller([&](QMessageBox& box) {
        captions.push_back(box.windowTitle().toStdWString());
        EXPECT_TRUE(box.windowFlags() & Qt::WindowStaysOnTopHint);
        EXPECT_EQ(box.icon(), QMessageBox::Information);
        for (int i = 0; i < CMessageBoxDelay::kSeconds; ++i) {
            delay.OnTimer();
            captions.push_back(box.windowTitle().toStdWString());
        }
        return true;
    });
    std::atomic<int> result{0};
    std::thread worker([&] { result = delay.Show(L"Your balance is low."); });
    ASSERT_TRUE(ui::seam::WaitFor([&] { return result.load() != 0; }));
    worker.join();
    EXPECT_EQ(result.load(), ui::IDOK);
    ASSERT_EQ(captions.size(), 11u);
    for (int i = 0; i <= 10; ++i)
        EXPECT_EQ(captions[static_cast<size_t>(i)], L"Vantrel (" + std::to_wstring(10 - i) + L")");
}

TEST_F(NotificationTest, DelayBoxPressedEarlyReturnsAtOnceAndItsTimerClosesItOtherwise)
{
    CMessageBoxDelay early(L"Vantrel", 3600 * 1000);
    Poller presser([&](QMessageBox& box) {
        for (int i = 0; i < 3; ++i)
            early.OnTimer();
        box.button(QMessageBox::Ok)->click();
        return true;
    });
    EXPECT_EQ(early.Show(L"Press OK"), ui::IDOK);
    EXPECT_EQ(early.SecondsLeft(), 7);

    // Left alone, a shortened second lets the box's own timer end it.
    CMessageBoxDelay alone(L"Vantrel", 1);
    EXPECT_EQ(alone.Show(L"Closes itself"), ui::IDOK);
    EXPECT_EQ(alone.SecondsLeft(), 0);
    EXPECT_EQ(alone.CurrentCaption(), L"Vantrel (0)");
}

} // namespace
