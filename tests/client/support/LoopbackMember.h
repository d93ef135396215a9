#pragma once
// The built server program in service mode on loopback, with the administrator at a console and
// the member "anna" (password "pw1", a balance of 10) who logs in at the PC 127.0.0.1.
#include <string>

#include "faults/support/BillingClient.h"
#include "faults/support/ServiceProcess.h"

class LoopbackMemberTest : public BillingPortTest {
protected:
    void SetUp() override
    {
        BillingPortTest::SetUp();
        if (IsSkipped())
            return;
        ASSERT_TRUE(run_.service.Start());
        ASSERT_TRUE(LogInOperator(console_, kAdminPair));
        ASSERT_TRUE(Acknowledged(Ask(console_, "memberaddnew anna\tpw\t1\t\t\t\t\t\t\t10\tMember\t\tfault")));
        ASSERT_TRUE(Acknowledged(Ask(console_, "memberchangepassword anna\t\tpw1\t1\tfault")));
    }

    const std::string console_ = LoopbackAddress(200);
    LoopbackService run_;
};
