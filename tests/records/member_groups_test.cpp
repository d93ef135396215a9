// The rules of the built-in member groups, shared by the service and the console.
#include <gtest/gtest.h>

#include <string_view>

#include "records/MemberGroups.h"

namespace {

struct GroupCase {
    std::wstring_view group;
    bool admin;
    bool cashier;
    bool guest;
    bool staff;
    bool staffOrGuest;
};

constexpr GroupCase kCases[] = {
    {L"Admin", true, false, false, true, true},
    {L"ADMIN", true, false, false, true, true},
    {L"cashier", false, true, false, true, true},
    {L"Guest", false, false, true, false, true},
    {L"gUEST", false, false, true, false, true},
    {L"Member", false, false, false, false, false},
    {L"Admins", false, false, false, false, false},
    {L"", false, false, false, false, false},
    // Only ASCII letters fold: a look-alike with a dotless i names another group.
    {L"Adm\u0131n", false, false, false, false, false},
};

TEST(MemberGroups, RulesFollowTheGroupNameWithoutRegardToAsciiCase)
{
    for (const GroupCase& c : kCases) {
        SCOPED_TRACE(std::wstring(c.group));
        EXPECT_EQ(IsAdminGroup(c.group), c.admin);
        EXPECT_EQ(IsCashierGroup(c.group), c.cashier);
        EXPECT_EQ(IsGuestGroup(c.group), c.guest);
        EXPECT_EQ(IsStaffGroup(c.group), c.staff);
        EXPECT_EQ(IsStaffOrGuest(c.group), c.staffOrGuest);
    }
}

} // namespace
