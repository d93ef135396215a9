#pragma once
// The console's windows against the built server program on loopback: the service started in
// a program folder of its own, the console link logged in as ADMIN and registered as the
// records store's remote channel, the main window made by the test and destroyed after it.
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "billing/ServiceAdmin.h"
#include "console/login/OperatorLogin.h"
#include "console/main/VantrelDlg.h"
#include "faults/support/ServiceProcess.h"
#include "framework/Log.h"
#include "framework/Translation.h"
#include "framework/WorkerPool.h"
#include "platform/IniFile.h"
#include "platform/TextCodec.h"
#include "platform/ui/TestSeam.h"
#include "records/RemoteChannel.h"

inline constexpr const wchar_t* kDefaultPassword = L"qovet";

class LoggedInConsole : public BillingPortTest {
protected:
    static void StartWindowLayer(std::map<unsigned, std::wstring> strings)
    {
        ui::seam::EnsureApplication();
        ASSERT_TRUE(StartWorkerPool());
        SetStringTable(std::move(strings));
    }
    static void TearDownTestSuite() { SetStringTable({}); }
    void SetUp() override
    {
        BillingPortTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        std::filesystem::remove(std::filesystem::path(GetLocalSettingsFile()));
        platform::WriteIniString(GetLocalSettingsFile(), L"Config", L"ServerIP", L"127.0.0.1");
        ASSERT_TRUE(run.service.Start());
        ASSERT_TRUE(admin.Start(L"0.0.0.0", 0, false));
        admin.SetServerAddress(L"127.0.0.1", kBillingPort);
        RegisterConsolePc(admin);
        std::wstring message;
        ASSERT_TRUE(LogInOperator(admin, L"ADMIN", kDefaultPassword, message)) << platform::ToUtf8(message);
        SetRemoteChannel(&admin);
    }
    void TearDown() override
    {
        if (window && window->IsWindow())
            window->DestroyWindow();
        window.reset();
        SetRemoteChannel(nullptr);
        admin.Stop();
    }

    LoopbackService run;
    CServiceAdmin admin;
    std::unique_ptr<CVantrelDlg> window;
};
