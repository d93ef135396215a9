#pragma once
// The rights of the operator logged in to the console, from the group the service gave the
// console link: an Admin manages what a Cashier only uses.
#include <string>

// The operator's member group, empty while nobody is logged in.
[[nodiscard]] std::wstring OperatorGroup();
[[nodiscard]] bool OperatorIsAdmin();
