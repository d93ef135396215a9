/*
 * Runs RunAfterCheckoutAction once per table row while the power actions, the desktop windows and
 * the session source are replaced by test doubles, then compares the recorded power calls and the
 * number of window listings with the row. The replacements sit in scoped objects, so they have to
 * be set up before the call and stay in force until the test body ends.
 */
#include "client/AfterCheckout.h"

#include <gtest/gtest.h>

#include "platform/InteractiveUser.h"
#include "platform/PowerActions.h"
#include "platform/x11/DesktopWindows.h"

namespace {

using platform::PowerAction;
using Call = platform::RecordingPowerActions::Call;

// A display without windows that counts how often it was looked at.
class EmptyDesktop : public platform::DesktopWindows {
public:
    std::vector<platform::DesktopWindow> List() override
    {
        // The count is the only trace that an action on the windows leaves here, since the empty
        // list gives it nothing to close.
        ++lists;
        return {};
    }
    pid_t WindowManagerProcess() override { return 0; }
    bool RequestClose(uint32_t) override { return false; }
    int lists = 0;
};

struct ActionCase {
    int action;
    bool session;
    std::vector<Call> calls;
    int lists;
};

class AfterCheckoutTest : public ::testing::TestWithParam<ActionCase> {};

TEST_P(AfterCheckoutTest, GoesThroughThePowerSessionAndWindowInterfaces)
{
    const auto power = std::make_shared<platform::RecordingPowerActions>();
    const auto desktop = std::make_shared<EmptyDesktop>();
    // Stays empty in the rows without a session, and FixedSession then hands out none.
    std::optional<platform::InteractiveSession> session;
    if (GetParam().session) {
        session = platform::InteractiveSession{"c7", 1000, L"cafe", 4242};
    }
    const platform::ScopedReplacement<platform::PowerActions> powerScope(platform::CurrentPowerActions(),
                                                                         power);
    const platform::ScopedReplacement<platform::DesktopWindows> desktopScope(
        platform::CurrentDesktopWindows(), desktop);
    const platform::ScopedReplacement<platform::SessionSource> sessionScope(
        platform::InteractiveSessionSource(), std::make_shared<platform::FixedSession>(session));
    RunAfterCheckoutAction(GetParam().action);
    EXPECT_EQ(power->Calls(), GetParam().calls);
    EXPECT_EQ(desktop->lists, GetParam().lists);
}

// Action 1 depends on the session: with one it ends "c7", without one it makes no call. Action 4
// lists the windows once in both cases, while 0, 5 and -1 touch neither double.
INSTANTIATE_TEST_SUITE_P(Actions, AfterCheckoutTest,
                         ::testing::Values(ActionCase{0, true, {}, 0},
                                           ActionCase{1, true, {{PowerAction::TerminateSession, "c7"}}, 0},
                                           ActionCase{1, false, {}, 0},
                                           ActionCase{2, true, {{PowerAction::Reboot, ""}}, 0},
                                           ActionCase{3, true, {{PowerAction::PowerOff, ""}}, 0},
                                           ActionCase{4, true, {}, 1}, ActionCase{4, false, {}, 1},
                                           ActionCase{5, true, {}, 0}, ActionCase{-1, true, {}, 0}));

} // namespace
