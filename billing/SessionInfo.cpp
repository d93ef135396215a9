#include "billing/SessionInfo.h"

#include "framework/QueryString.h"

std::wstring BuildSessionList(const SessionInfo& session)
{
    const QueryMap map{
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
    return BuildQueryString(map);
}
