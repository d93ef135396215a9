/*
 * Sends the console's two start commands over the link and turns the login's answer into session
 * data. RegisterConsolePc is sent before the login and cannot hold it up by failing, as its result
 * is dropped.
 */
#include "console/login/OperatorLogin.h"

#include "billing/ServiceAdmin.h"
#include "billing/SessionInfo.h"
#include "framework/QueryString.h"
#include "platform/AsciiCase.h"

void RegisterConsolePc(CServiceAdmin& admin)
{
    // The request line takes the list without its line end.
    std::wstring systemInfo = admin.SystemInfoText();
    while (!systemInfo.empty() && (systemInfo.back() == L'\n' || systemInfo.back() == L'\r'))
        systemInfo.pop_back();
    std::wstring reply;
    (void)admin.SendCommand(L"updatesysteminfo", systemInfo, reply);
}

bool LogInOperator(CServiceAdmin& admin, const std::wstring& account, const std::wstring& password,
                   std::wstring& message)
{
    std::wstring reply;
    if (admin.SendCommand(L"loginadmin", account + L"|" + password, reply) != 1) {
        // An empty reply means there is no reason to show, so the connection text stands in.
        message = reply.empty() ? kConnectFailedText : reply;
        return false;
    }
    QueryMap values;
    ParseQueryString(reply, values);
    // Starting from the link's current session keeps the fields that the answer does not name.
    SessionInfo session = admin.GetSessionInfo();
    for (const auto& [key, value] : values) {
        if (platform::EqualsAsciiNoCase(key, L"username"))
            session.username = value;
        else if (platform::EqualsAsciiNoCase(key, L"membertype"))
            session.membertype = value;
    }
    admin.SetSessionInfo(session);
    return true;
}
