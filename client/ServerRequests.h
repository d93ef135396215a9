#pragma once
// The billing requests of the order dialog. Its windows run in the desktop part, whose process
// has no server link: they go on the control channel to the service part, whose link sends
// them. Tests replace the process-wide instance.
#include <string>
#include <vector>

#include "platform/CurrentInstance.h"

namespace client {

class ServerRequests {
public:
    virtual ~ServerRequests() = default;
    // "productgetlistall": the result, the products' record lines, and the reply (the reason of
    // a failure).
    virtual int ProductList(std::wstring& reply, std::vector<std::wstring>& lines) = 0;
    // "giveorder" with the arguments "product\tcount": the result and the server's reply.
    virtual int GiveOrder(const std::wstring& arguments, std::wstring& reply) = 0;
};

// On the program's control channel (kRequestProductList, kRequestGiveOrder).
class ControlChannelServerRequests final : public ServerRequests {
public:
    int ProductList(std::wstring& reply, std::vector<std::wstring>& lines) override;
    int GiveOrder(const std::wstring& arguments, std::wstring& reply) override;
};

// The record lines of kRequestProductList's answer: each ended by "\n", so that a line the
// answer's size cut is left out.
std::vector<std::wstring> ProductLines(const std::wstring& answer);

// ControlChannelServerRequests unless replaced.
platform::CurrentInstance<ServerRequests>& CurrentServerRequests();

} // namespace client
