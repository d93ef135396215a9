#include "billing/support/LoopbackBilling.h"

#include <gtest/gtest.h>

#include "framework/WorkerPool.h"

namespace {

int FreeLoopbackPort()
{
    platform::Socket probe = platform::CreateTcpSocket();
    const auto any = platform::ParseIpv4("127.0.0.1", 0);
    if (!probe || !any || !platform::BindSocket(probe.get(), *any)) {
        return 0;
    }
    const auto bound = platform::LocalAddress(probe.get());
    return bound ? platform::AddressPort(*bound) : 0;
}

} // namespace

LoopbackBilling::LoopbackBilling()
{
    EXPECT_TRUE(StartWorkerPool());
    // Another process may take the free port before the service binds it.
    for (int attempt = 0; attempt < 5 && port_ == 0; ++attempt) {
        const int port = FreeLoopbackPort();
        if (port != 0 && server_.Start(L"127.0.0.1", port, false)) {
            port_ = port;
        }
    }
    EXPECT_NE(port_, 0);
    admin_.SetServerAddress(L"127.0.0.1", port_);
    SessionInfo session;
    session.username = L"boss";
    session.membertype = L"Admin";
    admin_.SetSessionInfo(session);
    OpenOperatorSession(session.username, session.membertype);
    EXPECT_TRUE(admin_.Start(L"0.0.0.0", 0, false));
}

void LoopbackBilling::OpenOperatorSession(const std::wstring& account, const std::wstring& group)
{
    server_.Operators().Open(L"127.0.0.1", OperatorSession{.account = account, .group = group});
}

LoopbackBilling::~LoopbackBilling()
{
    admin_.Stop();
    server_.Stop();
}
