/*
 * Checks that a recording fake can replace the shared power actions for one scope, and that the
 * real ones turn down malformed session ids; callers fetch the current object anew, so they see a
 * replacement at once.
 */
#include "platform/PowerActions.h"

#include <gtest/gtest.h>

namespace {

using Call = platform::RecordingPowerActions::Call;
using platform::PowerAction;

TEST(PowerActions, TheRecordingFakeStandsInForTheSystem)
{
    const auto fake = std::make_shared<platform::RecordingPowerActions>();
    const std::shared_ptr<platform::PowerActions> original = platform::CurrentPowerActions().get();
    {
        const platform::ScopedReplacement<platform::PowerActions> scope(platform::CurrentPowerActions(), fake);
        const std::shared_ptr<platform::PowerActions> current = platform::CurrentPowerActions().get();
        EXPECT_TRUE(current->Reboot());
        EXPECT_TRUE(current->TerminateSession("7"));
        EXPECT_TRUE(current->PowerOff());
        EXPECT_TRUE(current->Suspend());
    }
    // Compares pointers: the very object from before the scope must be back.
    EXPECT_EQ(platform::CurrentPowerActions().get(), original);
    EXPECT_EQ(fake->Calls(), (std::vector<Call>{{PowerAction::Reboot, ""},
                                                {PowerAction::TerminateSession, "7"},
                                                {PowerAction::PowerOff, ""},
                                                {PowerAction::Suspend, ""}}));
    // The constructor argument is the result the fake reports, so false imitates a failing system.
    EXPECT_FALSE(platform::RecordingPowerActions(false).PowerOff());
}

TEST(PowerActions, SystemActionsRefuseAHostileSessionId)
{
    // Refused before any command runs.
    platform::SystemPowerActions system;
    // Empty, two words, an option look-alike and a shell separator.
    for (const char* id : {"", "1 2", "--all", "1;reboot"})
        EXPECT_FALSE(system.TerminateSession(id)) << id;
}

} // namespace
