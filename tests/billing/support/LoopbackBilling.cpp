/*
 * Starts the worker pool, the service and the console link in that order, and stops the link
 * before the service it talks to. The link can be given its address only after the service has
 * started, because the port is chosen then.
 */
#include "billing/support/LoopbackBilling.h"

#include <gtest/gtest.h>

#include "framework/WorkerPool.h"
#include "platform/support/Loopback.h"
#include "records/RemoteChannel.h"


LoopbackBilling::LoopbackBilling()
{
    SetRemoteChannel(&admin_);
    EXPECT_TRUE(StartWorkerPool());
    port_ = loopback::StartOnFreePort(server_);
    EXPECT_NE(port_, 0);
    admin_.SetServerAddress(L"127.0.0.1", port_);
    SessionInfo session;
    session.username = L"boss";
    session.membertype = L"Admin";
    admin_.SetSessionInfo(session);
    // The service is given the same account and group that the console link carries.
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
    SetRemoteChannel(nullptr);
    server_.Stop();
}
