#pragma once
// The built server program run in service mode on loopback, and the console link logged in to
// it as the Admin operator and registered as the records store's remote channel, so that the
// console's dialogs reach the service as in the console.
#include <filesystem>
#include <optional>
#include <string>

#include <QCoreApplication>
#include <gtest/gtest.h>

#include "billing/ServiceAdmin.h"
#include "console/login/DlgLogin.h"
#include "faults/support/ServiceProcess.h"
#include "framework/Log.h"
#include "framework/WorkerPool.h"
#include "platform/TextCodec.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/TestSeam.h"
#include "records/CppSQLite3DB.h"
#include "records/GroupInfo.h"
#include "records/RemoteChannel.h"

class LoggedInConsole : public BillingPortTest {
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
        std::filesystem::remove(std::filesystem::path(GetLocalSettingsFile()));
        ASSERT_TRUE(run.service.Start());
        ASSERT_TRUE(admin.Start(L"0.0.0.0", 0, false));
        CDlgLogin login(admin);
        ASSERT_TRUE(login.Create());
        ui::seam::TypeInto(login, CDlgLogin::kServer, L"127.0.0.1");
        ui::seam::TypeInto(login, CDlgLogin::kAccount, L"ADMIN");
        ui::seam::TypeInto(login, CDlgLogin::kPassword, L"qovet");
        ui::seam::Click(login, ui::IDOK);
        ASSERT_EQ(admin.OperatorAccount(), L"ADMIN");
        SetRemoteChannel(&admin);
    }
    void TearDown() override
    {
        SetRemoteChannel(nullptr);
        admin.Stop();
    }

    // The stored value of the setting, none when the key has no row.
    static std::optional<std::wstring> StoredSetting(const std::wstring& key)
    {
        GroupInfo entry;
        if (g_remoteDB.ConfigGetByKey(key, entry) != 1 || entry.id == -1)
            return std::nullopt;
        return entry.desc;
    }
    // Opens the dialog modeless, shown and laid out, as a user first sees it.
    static void Open(ui::Dialog& dialog)
    {
        ASSERT_TRUE(dialog.Create());
        dialog.ShowWindow(ui::Show::Normal);
        QCoreApplication::processEvents();
    }
    // Clicks the control, which must show one message box, and answers it; the box's text.
    static std::wstring ClickAnswering(ui::Dialog& dialog, int id, int answer = ui::IDOK)
    {
        const int boxes = ui::seam::MessageBoxCount();
        ui::seam::AnswerNextMessageBox(answer);
        ui::seam::Click(dialog, id);
        EXPECT_EQ(ui::seam::MessageBoxCount(), boxes + 1);
        return ui::seam::LastMessageBox().text;
    }
    // Clicks the control, which must show no message box.
    static void ClickQuietly(ui::Dialog& dialog, int id)
    {
        const int boxes = ui::seam::MessageBoxCount();
        ui::seam::Click(dialog, id);
        EXPECT_EQ(ui::seam::MessageBoxCount(), boxes);
    }

    LoopbackService run;
    CServiceAdmin admin;
};
