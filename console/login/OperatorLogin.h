#pragma once
// The operator's "loginadmin" through the console link: on success the link keeps the
// operator's name and member group from the session the service answered.
#include <string>

class CServiceAdmin;

// The service's answer for an account whose password was never set.
inline constexpr const wchar_t* kPasswordEmptyText = L"Password is empty.";

// "updatesysteminfo" with this PC's system information: the service knows the console's PC
// before its operator logs in. Its answer is not looked at.
void RegisterConsolePc(CServiceAdmin& admin);

// True when the service accepted the account and password; else message is its reason.
[[nodiscard]] bool LogInOperator(CServiceAdmin& admin, const std::wstring& account,
                                 const std::wstring& password, std::wstring& message);
