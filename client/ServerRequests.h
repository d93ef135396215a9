#pragma once
// The billing requests the client's windows send to the server themselves (the order dialog):
// through the process's server link in the program; tests replace the process-wide instance.
#include <string>
#include <vector>

#include "platform/CurrentInstance.h"

namespace client {

class ServerRequests {
public:
    virtual ~ServerRequests() = default;
    // The results and replies of CServiceClient::SendCommand and SendListCommand.
    virtual int SendCommand(const std::wstring& command, const std::wstring& arguments,
                            std::wstring& reply) = 0;
    virtual int SendListCommand(const std::wstring& command, const std::wstring& arguments,
                                std::wstring& reply, std::vector<std::wstring>& lines) = 0;
};

// g_serviceClient.
class ServiceClientRequests final : public ServerRequests {
public:
    int SendCommand(const std::wstring& command, const std::wstring& arguments, std::wstring& reply) override;
    int SendListCommand(const std::wstring& command, const std::wstring& arguments, std::wstring& reply,
                        std::vector<std::wstring>& lines) override;
};

// ServiceClientRequests unless replaced.
platform::CurrentInstance<ServerRequests>& CurrentServerRequests();

} // namespace client
