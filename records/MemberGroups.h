#pragma once
// The built-in member groups and the rules tied to them, for the service and the console alike.
// Group names compare as the member rows store them: ASCII letters without regard to case.
#include <string_view>

inline constexpr const wchar_t* kAdminGroup = L"Admin";
inline constexpr const wchar_t* kCashierGroup = L"Cashier";
inline constexpr const wchar_t* kMemberGroup = L"Member";
inline constexpr const wchar_t* kGuestGroup = L"Guest";

// The groups every database holds; none is deleted or changed.
inline constexpr const wchar_t* kBuiltInMemberGroups[] = {kAdminGroup, kCashierGroup, kMemberGroup,
                                                          kGuestGroup};

[[nodiscard]] bool IsAdminGroup(std::wstring_view group);
[[nodiscard]] bool IsCashierGroup(std::wstring_view group);
[[nodiscard]] bool IsGuestGroup(std::wstring_view group);
// Admin or Cashier: the accounts of the operators, whose balance is never spent.
[[nodiscard]] bool IsStaffGroup(std::wstring_view group);
// Staff or Guest: accounts that hold the session of one PC at most, never taken over from another.
[[nodiscard]] bool IsStaffOrGuest(std::wstring_view group);
