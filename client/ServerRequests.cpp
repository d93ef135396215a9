#include "client/ServerRequests.h"

#include "client/ServiceClient.h"

namespace client {

int ServiceClientRequests::SendCommand(const std::wstring& command, const std::wstring& arguments,
                                       std::wstring& reply)
{
    return g_serviceClient.SendCommand(command, arguments, reply);
}

int ServiceClientRequests::SendListCommand(const std::wstring& command, const std::wstring& arguments,
                                           std::wstring& reply, std::vector<std::wstring>& lines)
{
    return g_serviceClient.SendListCommand(command, arguments, reply, lines);
}

platform::CurrentInstance<ServerRequests>& CurrentServerRequests()
{
    static platform::CurrentInstance<ServerRequests> instance(std::make_shared<ServiceClientRequests>());
    return instance;
}

} // namespace client
