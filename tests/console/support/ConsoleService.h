#pragma once
// The built server program run in service mode on loopback with a console logged in as the
// administrator: the records store's remote operations go through the console link, café PCs
// register from their own 127.0.0.x addresses, and the test reads the books from the folder's
// database. Header only: the tests that use it link the console.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "billing/ServiceAdmin.h"
#include "console/login/OperatorLogin.h"
#include "faults/support/BillingClient.h"
#include "faults/support/FolderDatabase.h"
#include "faults/support/ServiceProcess.h"
#include "framework/Log.h"
#include "platform/TextCodec.h"
#include "records/CppSQLite3DB.h"
#include "records/DataOperation.h"
#include "records/PcInfo.h"
#include "records/RemoteChannel.h"

// A row of the event log.
struct BookedRow {
    std::wstring account;
    std::wstring pcName;
    float money = 0.0f;
    std::wstring description;
};

class ConsoleService : public BillingPortTest {
protected:
    void SetUp() override
    {
        BillingPortTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        std::filesystem::remove(std::filesystem::path(GetLocalSettingsFile()));
        ASSERT_TRUE(run.service.Start());
        ASSERT_TRUE(admin.Start(L"0.0.0.0", 0, false));
        admin.SetServerAddress(L"127.0.0.1", kBillingPort);
        std::wstring systemInfo = admin.SystemInfoText();
        while (!systemInfo.empty() && (systemInfo.back() == L'\n' || systemInfo.back() == L'\r'))
            systemInfo.pop_back();
        std::wstring reply;
        ASSERT_EQ(admin.SendCommand(L"updatesysteminfo", systemInfo, reply), 1) << platform::ToUtf8(reply);
        ASSERT_TRUE(LogInOperator(admin, L"ADMIN", L"qovet", reply)) << platform::ToUtf8(reply);
        SetRemoteChannel(&admin);
    }
    void TearDown() override
    {
        SetRemoteChannel(nullptr);
        admin.Stop();
    }

    // Registers the PC "PC-<host>" from 127.0.0.<host>; its id.
    int AddPc(int host)
    {
        const std::string name = "PC-" + std::to_string(host);
        EXPECT_TRUE(Acknowledged(Ask(LoopbackAddress(host), "updatesysteminfo hostname=" + name)));
        PcInfo pc;
        pc.id = -1;
        EXPECT_EQ(g_remoteDB.PcGetListByName(platform::FromUtf8(name), pc), 1);
        return pc.id;
    }
    static PcInfo Pc(int id)
    {
        PcInfo pc;
        EXPECT_EQ(g_remoteDB.PcGet(id, pc), 1);
        return pc;
    }
    static void AddMember(const std::wstring& account, const std::wstring& group, float balance,
                          int active = 1)
    {
        std::wstring message;
        ASSERT_EQ(g_remoteDB.MemberAddNew(account, L"pw", active, L"3001/01/01", L"Lane", L"Ann", L"", L"",
                                          L"", balance, group, L"", message),
                  1)
            << platform::ToUtf8(message);
    }
    // Moves the PC's session start back by the seconds, as if that much time had passed.
    void AgeSession(int pcId, int seconds)
    {
        FolderDatabase db(run.folder);
        (void)ExecuteBound(db.Db(), L"UPDATE table_pc SET pc_conn_time = pc_conn_time - ? WHERE pc_id = ?",
                           seconds, pcId);
    }
    // The rows of the event in the order they were written.
    std::vector<BookedRow> Booked(const std::wstring& event)
    {
        FolderDatabase db(run.folder);
        std::vector<BookedRow> rows;
        CppSQLite3Statement select = BoundStatement(
            db.Db(),
            L"SELECT report_account, report_pc_name, report_money, report_description FROM table_report "
            L"WHERE report_event = ? ORDER BY rowid",
            event);
        for (CppSQLite3Query query = select.ExecuteQuery(); !query.Eof(); query.NextRow()) {
            rows.push_back({query.GetStringField(L"report_account"), query.GetStringField(L"report_pc_name"),
                            static_cast<float>(query.GetFloatField(L"report_money", 0.0)),
                            query.GetStringField(L"report_description")});
        }
        return rows;
    }

    LoopbackService run;
    CServiceAdmin admin;
};
