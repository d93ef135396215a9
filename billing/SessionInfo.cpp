/*
 * Turns a SessionInfo into key=value text, one AppendQueryPair call per field, with the numeric
 * fields converted to text first.
 */
#include "billing/SessionInfo.h"

#include "framework/QueryString.h"

std::wstring BuildSessionList(const SessionInfo& session)
{
    // In the order of the keys, as a key=value map lists them.
    std::wstring text;
    // Only a starting capacity; longer values still fit because the string grows.
    text.reserve(256);
    // Passed on as is, since the balance is already formatted text.
    AppendQueryPair(text, L"balance", session.balance);
    AppendQueryPair(text, L"duration", session.duration);
    AppendQueryPair(text, L"leftminute", std::to_wstring(session.leftminute));
    AppendQueryPair(text, L"membertype", session.membertype);
    AppendQueryPair(text, L"price", session.price);
    AppendQueryPair(text, L"starttime", std::to_wstring(session.starttime));
    AppendQueryPair(text, L"status", std::to_wstring(session.status));
    AppendQueryPair(text, L"totalminute", std::to_wstring(session.totalminute));
    AppendQueryPair(text, L"username", session.username);
    return text;
}
