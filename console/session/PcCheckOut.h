#pragma once
// The check-out of one PC's session from the console: what the dialog shows, read from the
// service, and the "admincheckout" that ends the session with what the operator confirmed.
#include <optional>
#include <string>

#include "console/session/SessionMoney.h"

// The PC has gone from the service's list.
inline constexpr const wchar_t* kNoClientText = L"Getting client information has failed.";

struct CheckOutSession {
    int pcId = 0;
    std::wstring address;
    std::wstring pcName;
    std::wstring account;
    int status = 0;
    float prePaid = 0.0f; // the PC's balance
    float cost = 0.0f;
    CheckOutMode mode = CheckOutMode::Plain;
    bool discountAllowed = false;
};

// A payment at a discount: the money taken and the operator's note.
struct CheckOutDiscount {
    float realPay = 0.0f;
    std::wstring note;
};

// 1 with the session read; otherwise the link's result (0 for a PC the service no longer
// knows) and the message to show.
[[nodiscard]] int PrepareCheckOut(int pcId, CheckOutSession& session, std::wstring& message);
// What the session costs now, a started minute counted whole.
[[nodiscard]] float FetchCheckOutCost(int pcId);
// "admincheckout": 1 done, else the link's result and the service's message.
[[nodiscard]] int SendCheckOut(const CheckOutSession& session,
                               const std::optional<CheckOutDiscount>& discount, std::wstring& message);
