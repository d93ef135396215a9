/*
 * Builds the text list of a few SessionInfo values and checks it in both directions: against the
 * general query-string builder given the same pairs, and by parsing it back into a map.
 */
#include "billing/SessionInfo.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/QueryString.h"

namespace {

// The session list is the key=value list of the session's values: each comes back as it was,
// whatever it holds, and the text is the one the list of the same pairs gives.
TEST(SessionList, IsTheKeyValueListOfEveryValue)
{
    // The last entry puts the format's own characters, & = + and %, into the values, along with a
    // line break, letters beyond ASCII, an empty text and negative numbers. Without escaping, the
    // & in its name would split one pair into two.
    const std::vector<SessionInfo> sessions = {
        SessionInfo{},
        SessionInfo{.username = L"anna",
                    .price = L"Default",
                    .balance = L"12.50",
                    .status = 3,
                    .totalminute = 120,
                    .leftminute = -4,
                    .membertype = L"Member",
                    .starttime = 1767225600,
                    .duration = L"01:02"},
        SessionInfo{.username = L"a b&c=d+e%",
                    .price = L"Nacht \u00fcber & \u4e2d",
                    .balance = L"",
                    .status = -1,
                    .membertype = L"x=y",
                    .starttime = -1,
                    .duration = L"\r\n"},
    };
    for (const SessionInfo& session : sessions) {
        // Spelled out by hand, so the key names are fixed here too; a renamed or dropped key in
        // the list fails the test.
        const QueryMap expected{
            {L"username", session.username},
            {L"price", session.price},
            {L"balance", session.balance},
            {L"status", std::to_wstring(session.status)},
            {L"totalminute", std::to_wstring(session.totalminute)},
            {L"leftminute", std::to_wstring(session.leftminute)},
            {L"membertype", session.membertype},
            {L"starttime", std::to_wstring(session.starttime)},
            {L"duration", session.duration},
        };
        const std::wstring list = BuildSessionList(session);
        EXPECT_EQ(list, BuildQueryString(expected)) << session.username;
        QueryMap parsed;
        ParseQueryString(list, parsed);
        EXPECT_EQ(parsed, expected) << session.username;
    }
}

} // namespace
