// What the client's session panel shows for the values its requests answer.
#include "client/SessionPanel.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "platform/TextCodec.h"

namespace {

using client::FormatSessionPanel;
using client::SessionPanel;
using client::SessionValues;

// FormatSessionPanel fills the two numbers in this order, minutes left before total, as the bar
// texts below show.
constexpr const wchar_t* kBarFormat = L"Left/Total: %d/%d min";

// The bar's position is the time left as a whole percentage of the total, held within 0 to 100: 30
// of 120 gives 25, 1 of 3 gives 33, 90 of 60 stops at 100 and -3 at 0. The text keeps the
// unclamped numbers. A total of zero or less hides the bar and leaves its text empty.
TEST(SessionPanel, BarDurationAndStartTime)
{
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    struct Case {
        long total;
        long left;
        bool shown;
        int position;
        const wchar_t* barText;
    };
    const Case bars[] = {
        {0, 30, false, 0, L""},
        {-5, 30, false, 0, L""},
        {120, 30, true, 25, L"Left/Total: 30/120 min"},
        {120, -3, true, 0, L"Left/Total: -3/120 min"},
        {60, 90, true, 100, L"Left/Total: 90/60 min"}, // a bonus after the login
        {3, 1, true, 33, L"Left/Total: 1/3 min"},
    };
    for (const Case& c : bars) {
        SessionValues values;
        values.totalMinutes = c.total;
        values.minutesLeft = c.left;
        const SessionPanel panel = FormatSessionPanel(values, kBarFormat);
        EXPECT_EQ(panel.barShown, c.shown) << c.total << "/" << c.left;
        EXPECT_EQ(panel.barPosition, c.position) << c.total << "/" << c.left;
        EXPECT_EQ(panel.barText, c.barText) << c.total << "/" << c.left;
    }
    // Seconds are cut off, not rounded, so 100:00:59 becomes 100:00. Text with no colon gives an
    // empty duration.
    const std::pair<const wchar_t*, const wchar_t*> durations[] = {
        {L"01:02:03", L"01:02"}, {L"5", L""}, {L"", L""}, {L"100:00:59", L"100:00"}};
    for (const auto& [duration, shown] : durations) {
        SessionValues values;
        values.duration = duration;
        EXPECT_EQ(FormatSessionPanel(values, kBarFormat).duration, shown) << platform::ToUtf8(duration);
    }
    // The clock time is local, so the expected 22:13:20 for 1700000000 holds only with the UTC
    // zone set at the top of this test.
    SessionValues values;
    values.startTime = 1700000000;
    EXPECT_EQ(FormatSessionPanel(values, kBarFormat).startTime, L"22:13:20");
    values.startTime = 0;
    EXPECT_EQ(FormatSessionPanel(values, kBarFormat).startTime, L"") << "no start outside a session";
}

TEST(SessionPanel, ButtonsFollowTheMemberType)
{
    struct Case {
        const wchar_t* type;
        bool logOff;
        bool options;
    };
    // The type is compared without regard to case. Guests lose both log off and password, only
    // admins get the options, and an empty type is treated like a member.
    const Case cases[] = {
        {L"guest", false, false}, {L"GUEST", false, false}, {L"Admin", true, true},
        {L"admin", true, true},   {L"Member", true, false}, {L"", true, false},
    };
    for (const Case& c : cases) {
        SessionValues values;
        values.memberType = c.type;
        const SessionPanel panel = FormatSessionPanel(values, kBarFormat);
        EXPECT_EQ(panel.logOffEnabled, c.logOff) << platform::ToUtf8(c.type);
        EXPECT_EQ(panel.passwordEnabled, c.logOff) << platform::ToUtf8(c.type);
        EXPECT_EQ(panel.optionsShown, c.options) << platform::ToUtf8(c.type);
    }
}

} // namespace
