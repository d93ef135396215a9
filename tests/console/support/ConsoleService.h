#pragma once
// The console's dialogs against the built server program run in service mode on loopback: the
// console link started, logged in as an operator and registered as the records store's remote
// channel, so that the dialogs' data operations on g_remoteDB reach the service.
#include <string>

#include <gtest/gtest.h>

#include "billing/ServiceAdmin.h"
#include "console/login/OperatorLogin.h"
#include "faults/support/FolderDatabase.h"
#include "faults/support/ServiceProcess.h"
#include "framework/WorkerPool.h"
#include "platform/TextCodec.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/TestSeam.h"
#include "records/RemoteChannel.h"

inline constexpr const wchar_t* kAdminPassword = L"qovet";

class ConsoleServiceTest : public BillingPortTest {
protected:
    static void SetUpTestSuite()
    {
        ui::seam::EnsureApplication();
        ASSERT_TRUE(StartWorkerPool());
    }
    void SetUp() override
    {
        BillingPortTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_TRUE(run.service.Start());
        ASSERT_TRUE(admin.Start(L"0.0.0.0", 0, false));
        admin.SetServerAddress(L"127.0.0.1", kBillingPort);
        LogIn(admin, L"ADMIN", kAdminPassword);
        SetRemoteChannel(&admin);
    }
    void TearDown() override
    {
        SetRemoteChannel(nullptr);
        admin.Stop();
    }
    // The console's operator from now on: the one logged in logs out first (the service keeps
    // one operator per address).
    void LogIn(const std::wstring& account, const std::wstring& password)
    {
        std::wstring reply;
        ASSERT_EQ(admin.SendCommand(L"admincheckout", admin.OperatorAccount() + L"\t", reply), 1)
            << platform::ToUtf8(reply);
        LogIn(admin, account, password);
    }
    // The link's PC registered as the login dialog does it, then the operator logged in.
    static void LogIn(CServiceAdmin& link, const std::wstring& account, const std::wstring& password)
    {
        std::wstring systemInfo = link.SystemInfoText();
        while (!systemInfo.empty() && (systemInfo.back() == L'\n' || systemInfo.back() == L'\r'))
            systemInfo.pop_back();
        std::wstring message;
        ASSERT_EQ(link.SendCommand(L"updatesysteminfo", systemInfo, message), 1) << platform::ToUtf8(message);
        ASSERT_TRUE(LogInOperator(link, account, password, message)) << platform::ToUtf8(message);
    }
    static void Open(ui::Dialog& dialog)
    {
        ASSERT_TRUE(dialog.Create());
        dialog.ShowWindow(ui::Show::Normal);
    }
    // Clicks the button and gives the text of the one message box it shows (answered at once).
    static std::wstring ClickExpectingBox(ui::Dialog& dialog, int id, int answer = ui::IDOK)
    {
        const int boxes = ui::seam::MessageBoxCount();
        ui::seam::AnswerNextMessageBox(answer);
        ui::seam::Click(dialog, id);
        EXPECT_EQ(ui::seam::MessageBoxCount(), boxes + 1);
        return ui::seam::LastMessageBox().text;
    }
    static std::wstring Text(ui::Dialog& dialog, int id)
    {
        return dialog.Control<ui::Window>(id).GetWindowText();
    }
    // A second connection to the service's database, for what no dialog shows.
    FolderDatabase Database() { return FolderDatabase(run.folder); }

    LoopbackService run;
    CServiceAdmin admin;
};
