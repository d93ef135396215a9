// The console's viewers of café PCs' screens with a recording fake of the viewer processes and a
// clock of the test's: which arguments a viewer gets, when a PC is told to stop its VNC server.
#include "console/remoteview/RemoteViewers.h"

#include <gtest/gtest.h>

#include "console/support/RecordingViewers.h"

namespace {

// Members are built in the order of their declaration and destroyed in reverse, so `viewers_` must
// stay last: it is given `processes_`, and its callbacks use `now_` and `stopped_`. Time moves
// only through `Advance`, which makes the second at which a PC is stopped exact.
class RemoteViewersTest : public ::testing::Test {
protected:
    void Advance(int seconds) { now_ += std::chrono::seconds(seconds); }

    RecordingViewers processes_;
    std::chrono::steady_clock::time_point now_{std::chrono::hours(1)};
    std::vector<std::wstring> stopped_;
    RemoteViewers viewers_{processes_, L"/usr/bin/xtightvncviewer",
                           [this](const std::wstring& address) { stopped_.push_back(address); },
                           [this] { return now_; }};
};

// Port 0 stands for the usual VNC port, so 0 becomes "::5900" while 6900 is kept. The double colon
// makes the viewer read the number as a port and not as a display. The view-only option is left
// out, not negated, when control is asked for.
TEST(ViewerArguments, AreTheProgramTheModeAndTheServerOfThePc)
{
    using Arguments = std::vector<std::wstring>;
    EXPECT_EQ(ViewerArguments(L"/opt/viewer", L"1.2.3.4", 0, true),
              (Arguments{L"/opt/viewer", L"-viewonly", L"1.2.3.4::5900"}));
    EXPECT_EQ(ViewerArguments(L"vncviewer", L"10.0.0.7", 6900, false),
              (Arguments{L"vncviewer", L"10.0.0.7::6900"}));
    // Bad input gives an empty list, not a partial command. A host name is refused as well as an
    // empty address, and so is an address followed by more text, which could otherwise pass for
    // viewer options. The ports lie just outside the valid range, as 65535 is the highest.
    for (const auto& [address, port] : std::vector<std::pair<std::wstring, int>>{{L"", 5900},
                                                                                 {L"host", 5900},
                                                                                 {L"1.2.3.4 -via evil", 5900},
                                                                                 {L"1.2.3.4", -1},
                                                                                 {L"1.2.3.4", 65536}}) {
        SCOPED_TRACE(address + L" " + std::to_wstring(port));
        EXPECT_TRUE(ViewerArguments(L"vncviewer", address, port, true).empty());
    }
}

TEST_F(RemoteViewersTest, OnlyAPcThisConsoleAskedOpensAViewerInTheModeAsked)
{
    EXPECT_EQ(viewers_.Ready(L"10.0.0.5", 6900), ViewerStart::NotAsked); // another console's request
    EXPECT_TRUE(processes_.started.empty());
    viewers_.Requested(L"10.0.0.5", true);
    viewers_.Requested(L"10.0.0.6", false);
    // The mode comes from the earlier request, since `Ready` carries just the address and the
    // port. The two PCs show that the modes are kept apart.
    ASSERT_EQ(viewers_.Ready(L"10.0.0.5", 6900), ViewerStart::Open);
    ASSERT_EQ(viewers_.Ready(L"10.0.0.6", 0), ViewerStart::Open);
    EXPECT_EQ(processes_.started, (std::vector<std::vector<std::wstring>>{
                                      {L"/usr/bin/xtightvncviewer", L"-viewonly", L"10.0.0.5::6900"},
                                      {L"/usr/bin/xtightvncviewer", L"10.0.0.6::5900"}}));
    // A second "vnc ready" while the viewer runs opens no second one.
    EXPECT_EQ(viewers_.Ready(L"10.0.0.5", 6900), ViewerStart::Open);
    EXPECT_EQ(processes_.started.size(), 2u);
    // A port no VNC server can have opens nothing.
    viewers_.Requested(L"10.0.0.7", true);
    EXPECT_EQ(viewers_.Ready(L"10.0.0.7", 70000), ViewerStart::Refused);
    EXPECT_EQ(processes_.started.size(), 2u);
}

// The ten seconds run from the request, not from the closing. The viewer closes at second 3; the
// checks at seconds 3 and 9 stop nothing, and the one at second 10 does. The PC then leaves the
// list, so a further check does not stop it twice.
TEST_F(RemoteViewersTest, AClosedViewerStopsItsServerTenSecondsAfterTheRequest)
{
    viewers_.Requested(L"10.0.0.5", true);
    ASSERT_EQ(viewers_.Ready(L"10.0.0.5", 6900), ViewerStart::Open);
    Advance(3);
    processes_.running.clear(); // the operator closed the viewer
    viewers_.CheckViewerClosed();
    Advance(6);
    viewers_.CheckViewerClosed();
    EXPECT_TRUE(stopped_.empty());
    Advance(1);
    viewers_.CheckViewerClosed();
    EXPECT_EQ(stopped_, std::vector<std::wstring>{L"10.0.0.5"});
    EXPECT_EQ(viewers_.ListedCount(), 0u);
    viewers_.CheckViewerClosed();
    EXPECT_EQ(stopped_.size(), 1u);
}

TEST_F(RemoteViewersTest, EachPcIsStoppedByItsOwnViewerAndAViewerThatNeverStartedStopsToo)
{
    viewers_.Requested(L"10.0.0.5", true);
    viewers_.Requested(L"10.0.0.6", true);
    viewers_.Requested(L"10.0.0.7", true); // never ready
    ASSERT_EQ(viewers_.Ready(L"10.0.0.5", 6900), ViewerStart::Open);
    ASSERT_EQ(viewers_.Ready(L"10.0.0.6", 6900), ViewerStart::Open);
    Advance(30);
    viewers_.CheckViewerClosed();
    EXPECT_EQ(stopped_, std::vector<std::wstring>{L"10.0.0.7"});
    processes_.running.erase(100);
    viewers_.CheckViewerClosed();
    EXPECT_EQ(stopped_, (std::vector<std::wstring>{L"10.0.0.7", L"10.0.0.5"}));

    // A failed start leaves the PC listed, so its server is still told to stop, ten seconds after
    // the request, like that of a PC whose viewer was closed.
    processes_.failStart = true;
    viewers_.Requested(L"10.0.0.8", true);
    EXPECT_EQ(viewers_.Ready(L"10.0.0.8", 6900), ViewerStart::Failed);
    Advance(10);
    viewers_.CheckViewerClosed();
    EXPECT_EQ(stopped_.back(), L"10.0.0.8");
    EXPECT_EQ(viewers_.ListedCount(), 1u); // 10.0.0.6, still viewed
}

TEST_F(RemoteViewersTest, TheConsolesExitEndsTheViewersAndStopsEveryListedPc)
{
    viewers_.Requested(L"10.0.0.5", true);
    viewers_.Requested(L"10.0.0.6", false);
    ASSERT_EQ(viewers_.Ready(L"10.0.0.5", 6900), ViewerStart::Open);
    viewers_.StopAll();
    EXPECT_EQ(processes_.ended, std::vector<pid_t>{100});
    EXPECT_EQ(stopped_, (std::vector<std::wstring>{L"10.0.0.5", L"10.0.0.6"}));
    EXPECT_EQ(viewers_.ListedCount(), 0u);
}

} // namespace
