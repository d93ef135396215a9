#pragma once
// The fixture of the PC tab's dialog tests: the console logged in to the service on loopback,
// dialogs opened modeless and driven by id, message boxes counted and answered.
#include <string>

#include <gtest/gtest.h>

#include "console/session/ServiceRequest.h"
#include "console/support/ConsoleService.h"
#include "framework/WorkerPool.h"
#include "platform/TextCodec.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/ListView.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/TestSeam.h"
#include "records/DataOperation.h"

class PcDialogTest : public ConsoleService {
protected:
    static void SetUpTestSuite()
    {
        ui::seam::EnsureApplication();
        ASSERT_TRUE(StartWorkerPool());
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
