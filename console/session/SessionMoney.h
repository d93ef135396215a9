#pragma once
// The money of the session dialogs worked out without windows: what a limited session costs
// per PC and in all, what the customer gets back, how a sum paid for several PCs is shared,
// and how a check-out is shown.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct MemberInfo;

// The sum in shares that add up to it to the cent; the remainder of the division goes to the
// last share. Empty for no PCs.
[[nodiscard]] std::vector<float> SplitPayment(float sum, int count);

struct LimitSessionFigures {
    std::vector<float> perPc; // the money each PC's session holds
    float toPay = 0.0f;
    float returnCharge = 0.0f;
    bool payable = false; // paid covers what is due, and something is paid
};

// With paidSum the PCs share what was paid; otherwise each PC costs amountPerPc. A paid value
// out of the money range is never payable.
[[nodiscard]] LimitSessionFigures WorkOutLimitSession(float amountPerPc, int count, float paid, bool paidSum);

// Who pays at the check-out: the customer at the counter for an open-time session, a member's
// balance, or neither (the money was paid when the session started).
enum class CheckOutMode { Plain = 0, OpenTime = 1, Member = 2 };

// From the PC's status and the member logged in there (null when none is).
[[nodiscard]] CheckOutMode CheckOutModeOf(int status, const MemberInfo* member);
// Open-time, time-limit and money-limit sessions may be paid at a discount.
[[nodiscard]] bool IsDiscountAllowed(int status);

inline constexpr const wchar_t* kInvalidMoneyText = L"Please enter an amount between 0 and 1000000.";

// An amount typed by the operator: a plain decimal number of 0 or more within the money range;
// none for anything else (a negative amount, letters, an empty text).
[[nodiscard]] std::optional<float> ParseMoney(std::wstring_view text);

// "%.2f", and the leading decimal number of an edit's text (0 when there is none).
[[nodiscard]] std::wstring MoneyText(float value);
[[nodiscard]] float ReadMoney(std::wstring_view text);
// Money as whole cents.
[[nodiscard]] long long Cents(float value);
