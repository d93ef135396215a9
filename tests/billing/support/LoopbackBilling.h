#pragma once
// The billing service on a free loopback port and the console link pointed at it, logged in as
// an Admin operator and registered as the records store's remote channel: every data operation
// on g_remoteDB goes through both. The service binds no discovery sockets.
#include <memory>
#include <vector>

#include "billing/ServiceAdmin.h"
#include "billing/ServiceServer.h"
#include "platform/LocalAddresses.h"

class LoopbackBilling {
public:
    LoopbackBilling();
    ~LoopbackBilling();
    LoopbackBilling(const LoopbackBilling&) = delete;
    LoopbackBilling& operator=(const LoopbackBilling&) = delete;

    [[nodiscard]] CServiceAdmin& Admin() { return admin_; }
    [[nodiscard]] CServiceServer& Server() { return server_; }
    // The service's operator session for loopback senders, as a "loginadmin" opens it.
    void OpenOperatorSession(const std::wstring& account, const std::wstring& group);

private:
    int port_ = 0;
    platform::ScopedReplacement<platform::AddressSource> noAddresses_{
        platform::LocalAddressSource(), std::make_shared<platform::FixedAddresses>(std::vector<in_addr_t>{})};
    CServiceServer server_;
    CServiceAdmin admin_;
};
