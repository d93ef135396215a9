#pragma once
// The fixture of the PC tab's dialog tests: the console logged in to the service on loopback,
// café PCs registered from their own addresses, the books read from the folder's database,
// dialogs opened modeless and driven by id, message boxes counted and answered.
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "billing/support/EmulatedPc.h"
#include "console/session/ServiceRequest.h"
#include "console/session/SessionMoney.h"
#include "console/support/ConsoleService.h"
#include "faults/support/BillingClient.h"
#include "framework/WorkerPool.h"
#include "platform/TextCodec.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/ListView.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/TestSeam.h"
#include "records/CppSQLite3DB.h"
#include "records/DataOperation.h"
#include "records/PcInfo.h"

// The next command the service pushes to the PC ("shutdown"), its connection checks answered
// on the way; the PC answers the command itself. None when none came within the patience.
inline std::optional<std::string> NextCommand(PcChannel& pc, std::chrono::milliseconds patience)
{
    const auto end = std::chrono::steady_clock::now() + patience;
    while (true) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return std::nullopt;
        const std::optional<std::string> line = pc.ReadLine(left);
        if (!line || !line->starts_with("servercmd ") || !line->ends_with("\r\n"))
            return std::nullopt;
        const std::string command = line->substr(10, line->size() - 12);
        if (command != "checkconnect")
            return command;
        (void)pc.Write("normal connection\r\n");
    }
}

// Waits for the command, answering the others on the way as a PC that knows none of them;
// false when it did not come within the patience.
inline bool AwaitCommand(PcChannel& pc, const std::string& command, std::chrono::milliseconds patience)
{
    const auto end = std::chrono::steady_clock::now() + patience;
    while (true) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        const std::optional<std::string> next = NextCommand(pc, left);
        if (!next)
            return false;
        if (*next == command)
            return true;
        (void)pc.Write("cmd unknown\r\n");
    }
}

// A row of the event log.
struct BookedRow {
    std::wstring account;
    std::wstring pcName;
    float money = 0.0f;
    std::wstring description;
};

class PcDialogTest : public ConsoleServiceTest {
protected:
    static void SetUpTestSuite()
    {
        ui::seam::EnsureApplication();
        ConsoleServiceTest::SetUpTestSuite();
    }

    // Registers the PC "PC-<host>" from 127.0.0.<host>, with more key=value pairs of its
    // system information when given; its id.
    int AddPc(int host, const std::string& more = "")
    {
        const std::string name = "PC-" + std::to_string(host);
        EXPECT_TRUE(Acknowledged(
            Ask(LoopbackAddress(host), "updatesysteminfo hostname=" + name + (more.empty() ? "" : "&" + more))));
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
        FolderDatabase db = Database();
        (void)ExecuteBound(db.Db(), L"UPDATE table_pc SET pc_conn_time = pc_conn_time - ? WHERE pc_id = ?",
                           seconds, pcId);
    }
    // The rows of the event in the order they were written.
    std::vector<BookedRow> Booked(const std::wstring& event)
    {
        FolderDatabase db = Database();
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

    // "PC-21 3.33" for each row.
    static std::vector<std::wstring> Moneys(const std::vector<BookedRow>& rows)
    {
        std::vector<std::wstring> moneys;
        for (const BookedRow& row : rows)
            moneys.push_back(row.pcName + L" " + MoneyText(row.money));
        return moneys;
    }

    static void Open(ui::Dialog& dialog)
    {
        ASSERT_TRUE(dialog.Create());
        dialog.ShowWindow(ui::Show::Normal);
    }
    static std::wstring Text(const ui::Dialog& dialog, int id)
    {
        return dialog.Control<ui::Window>(id).GetWindowText();
    }
    static bool Shown(const ui::Dialog& dialog, int id)
    {
        return dialog.Control<ui::Window>(id).IsWindowVisible();
    }
    static bool Enabled(const ui::Dialog& dialog, int id)
    {
        return dialog.Control<ui::Window>(id).IsWindowEnabled();
    }
    // Clicks the button and gives the text of the one message box it shows, answered so.
    static std::wstring ClickExpectingBox(ui::Dialog& dialog, int id, int answer = ui::IDOK)
    {
        const int boxes = ui::seam::MessageBoxCount();
        ui::seam::AnswerNextMessageBox(answer);
        ui::seam::Click(dialog, id);
        EXPECT_EQ(ui::seam::MessageBoxCount(), boxes + 1);
        return ui::seam::LastMessageBox().text;
    }
    static void ClickExpectingNoBox(ui::Dialog& dialog, int id)
    {
        const int boxes = ui::seam::MessageBoxCount();
        ui::seam::Click(dialog, id);
        EXPECT_EQ(ui::seam::MessageBoxCount(), boxes) << platform::ToUtf8(ui::seam::LastMessageBox().text);
    }
    // The row of the list whose first column reads the text, -1 when none does.
    static int RowNamed(const ui::Dialog& dialog, int listId, const std::wstring& text)
    {
        const auto& list = dialog.Control<ui::ListView>(listId);
        for (int row = 0; row < list.GetItemCount(); ++row) {
            if (list.GetItemText(row, 0) == text)
                return row;
        }
        return -1;
    }
    static void Send(const wchar_t* word, const RemoteArguments& arguments)
    {
        std::wstring message;
        EXPECT_EQ(SendToService(word, arguments, message), 1) << platform::ToUtf8(message);
    }
    // A session without account (open time), or the member's, started from the console.
    static void StartOpenTime(int pcId) { StartMemberSession(pcId, L""); }
    static void StartMemberSession(int pcId, const std::wstring& account)
    {
        RemoteArguments arguments;
        Send(L"startsession", arguments.Operator().Int(pcId).Int(0).Text(account));
    }
};
