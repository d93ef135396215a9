/*
 * Sets the connect failure text before the call, so it stands unless RemoteChange replaces it.
 */
#include "console/session/ServiceRequest.h"

#include "billing/ServiceLink.h"
#include "records/DataOperation.h"

int SendToService(const wchar_t* word, const RemoteArguments& arguments, std::wstring& message)
{
    message = kConnectFailedText;
    return RemoteChange(word, arguments, &message);
}
