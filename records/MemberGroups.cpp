/*
 * Tests a group name against the built-in names, ignoring ASCII case. The staff tests are built
 * from the single-group ones, so a change there reaches them too.
 */
#include "records/MemberGroups.h"

#include "platform/AsciiCase.h"

bool IsAdminGroup(std::wstring_view group)
{
    return platform::EqualsAsciiNoCase(group, kAdminGroup);
}

bool IsCashierGroup(std::wstring_view group)
{
    return platform::EqualsAsciiNoCase(group, kCashierGroup);
}

bool IsGuestGroup(std::wstring_view group)
{
    return platform::EqualsAsciiNoCase(group, kGuestGroup);
}

bool IsStaffGroup(std::wstring_view group)
{
    return IsAdminGroup(group) || IsCashierGroup(group);
}

bool IsStaffOrGuest(std::wstring_view group)
{
    return IsStaffGroup(group) || IsGuestGroup(group);
}
