#include "records/MemberGroups.h"

#include "records/SqlText.h"

bool IsAdminGroup(std::wstring_view group)
{
    return SameSqlName(group, kAdminGroup);
}

bool IsCashierGroup(std::wstring_view group)
{
    return SameSqlName(group, kCashierGroup);
}

bool IsGuestGroup(std::wstring_view group)
{
    return SameSqlName(group, kGuestGroup);
}

bool IsStaffGroup(std::wstring_view group)
{
    return IsAdminGroup(group) || IsCashierGroup(group);
}

bool IsStaffOrGuest(std::wstring_view group)
{
    return IsStaffGroup(group) || IsGuestGroup(group);
}
