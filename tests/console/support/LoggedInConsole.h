#pragma once
// The console's dialogs driven against the service as ConsoleServiceTest runs it, with the
// helpers the settings dialogs' tests share: the stored settings, opening a dialog as its user
// first sees it, and clicks that must or must not show a message box.
#include <optional>
#include <string>

#include <QCoreApplication>
#include <gtest/gtest.h>

#include "console/support/ConsoleService.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/TestSeam.h"
#include "records/CppSQLite3DB.h"
#include "records/GroupInfo.h"

class LoggedInConsole : public ConsoleServiceTest {
protected:
    static void SetUpTestSuite()
    {
        ui::seam::EnsureApplication();
        ConsoleServiceTest::SetUpTestSuite();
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
};
