// The Customer Import dialog driven by control id against the billing service on loopback, with
// a database file of the other café written by the test.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "billing/support/OperatorPeers.h"
#include "console/import/DlgCustomerImport.h"
#include "console/support/AccountColumns.h"
#include "console/support/JetFileWriter.h"
#include "platform/TextCodec.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Desktop.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Resources.h"
#include "platform/ui/TestSeam.h"

namespace {

// The cells follow the order of kAccountColumns, with which WriteFile pairs them, so a change to
// those columns needs the same change here. Only the name varies between rows, which leaves it as
// the reason when one row is refused or skipped and another is not.
jetfile::Row Account(const std::string& name)
{
    return {name,
            std::string("pw"),
            std::string("Ann"),
            std::string("Lane"),
            std::string("a@x"),
            std::string("5"),
            jetfile::Null{},
            int64_t{1},
            int64_t{0},
            2.5,
            std::string("Default")};
}

class CustomerImportDialogTest : public OperatorPeers {
protected:
    static void SetUpTestSuite()
    {
        ui::seam::EnsureApplication();
        // Beside the test program: the program folder of the test is a temporary one.
        const std::filesystem::path own = std::filesystem::read_symlink("/proc/self/exe").parent_path();
        // The setenv call below passes 0 for overwrite, so a screenshot folder already set in the
        // environment wins.
        ui::SetResourceFolder((own / "resources").wstring());
        ::setenv("VANTREL_SCREENSHOTS", (own / "screenshots").c_str(), 0);
    }
    void SetUp() override
    {
        ASSERT_TRUE(dialog_.Create());
        dialog_.ShowWindow(ui::Show::Normal);
    }

    std::wstring WriteFile(const std::string& name, const std::vector<jetfile::Row>& rows) const
    {
        const std::filesystem::path file = folder_.Path() / name;
        jetfile::WriteJetFile(file, {{"Accounts", kAccountColumns, rows}});
        return file.wstring();
    }
    // Clicks Import and waits (bounded) for the box the run ends with.
    ui::seam::MessageBoxRecord ImportAndAwaitBox(const std::wstring& path)
    {
        ui::seam::TypeInto(dialog_, CDlgCustomerImport::kPath, path);
        // The count is taken and the answer queued before the click, because the box may come up
        // while Click is still running; a count taken later could already include it, and the wait
        // would run out.
        const int boxes = ui::seam::MessageBoxCount();
        ui::seam::AnswerNextMessageBox(ui::IDOK);
        ui::seam::Click(dialog_, CDlgCustomerImport::kImport);
        EXPECT_TRUE(ui::seam::WaitFor([&] { return ui::seam::MessageBoxCount() > boxes; }, 60000));
        return ui::seam::LastMessageBox();
    }
    bool Enabled(int id) const { return dialog_.Control<ui::Window>(id).IsWindowEnabled(); }
    // Counts the rows in the database itself, so the tests don't depend on the figures the dialog
    // reports.
    static int Members() { return g_localDB.ExecuteScalar(L"SELECT count(*) FROM table_member"); }

    CDlgCustomerImport dialog_;
};

TEST_F(CustomerImportDialogTest, RefusedFilesAreNamedAndTheDialogStaysOpen)
{
    EXPECT_EQ(dialog_.Control<ui::ComboBox>(CDlgCustomerImport::kSource).GetWindowText(), L"CafeSuite");
    EXPECT_FALSE(ui::seam::SaveScreenshot(dialog_, "dialog-customer-import").empty());
    const std::wstring folder = folder_.Path().wstring();
    // Both files exist and so get past the missing-file message. junk.mdb has the extension of a
    // database but 5000 bytes that are none, so it is refused only when it is opened.
    WriteBytes(folder_.Path() / "x.db", {1});
    WriteBytes(folder_.Path() / "junk.mdb", std::vector<unsigned char>(5000, 'j'));
    const int members = Members();
    struct Case {
        std::wstring path;
        const wchar_t* text;
        unsigned icon;
    };
    const Case cases[] = {
        {L"", L"Source database path can't be empty!", ui::MB_ICONERROR},
        {folder + L"/missing.mdb", L"The source database file does not exist!", ui::MB_ICONERROR},
        {folder + L"/x.db", L"Unmatched database files!", ui::MB_ICONERROR},
        {folder + L"/junk.mdb", L"Open database failed.", ui::MB_ICONERROR},
    };
    for (const Case& c : cases) {
        // One dialog serves all four cases: the next round can run only if this one left the
        // window open and Import enabled again.
        const ui::seam::MessageBoxRecord box = ImportAndAwaitBox(c.path);
        EXPECT_EQ(box.text, c.text);
        EXPECT_EQ(box.flags & ui::MB_ICONMASK, c.icon);
        EXPECT_TRUE(dialog_.IsWindow());
        EXPECT_TRUE(Enabled(CDlgCustomerImport::kImport));
        EXPECT_TRUE(Enabled(CDlgCustomerImport::kCancel));
    }
    EXPECT_EQ(Members(), members);
}

TEST_F(CustomerImportDialogTest, AnImportRunsWithTheDialogLockedThenShowsItsCountsAndCloses)
{
    // One row for each outcome: "ann" is imported, "ANN" is refused because it counts as the same
    // name despite its case, and the empty name is skipped. That makes one new member.
    const std::wstring path = WriteFile("cafe.mdb", {Account("ann"), Account("ANN"), Account("")});
    const int members = Members();
    ui::seam::TypeInto(dialog_, CDlgCustomerImport::kPath, path);
    // ImportAndAwaitBox doesn't fit here, since the dialog has to be looked at between the click
    // and the closing box.
    const int boxes = ui::seam::MessageBoxCount();
    ui::seam::AnswerNextMessageBox(ui::IDOK);
    ui::seam::Click(dialog_, CDlgCustomerImport::kImport);
    // While it runs nothing leaves the dialog.
    if (dialog_.IsRunning()) {
        // A run of three rows may be over when Click returns, hence the condition on IsRunning.
        for (const int id :
             {CDlgCustomerImport::kImport, CDlgCustomerImport::kCancel, CDlgCustomerImport::kBrowse})
            EXPECT_FALSE(Enabled(id)) << id;
        // Sent as a message, the cancel command doesn't need the disabled button, so the dialog
        // itself has to ignore it during a run.
        dialog_.SendMessage(ui::WM_COMMAND, ui::IDCANCEL, 0);
        EXPECT_TRUE(dialog_.IsWindow());
    }
    ASSERT_TRUE(ui::seam::WaitFor([&] { return ui::seam::MessageBoxCount() > boxes; }, 60000));
    const ui::seam::MessageBoxRecord box = ui::seam::LastMessageBox();
    EXPECT_EQ(box.text,
              L"Finished\n\nImported: 1\nRefused: 1\nSkipped: 1\nANN: The desired user name exists already!");
    EXPECT_EQ(box.flags & ui::MB_ICONMASK, ui::MB_ICONINFORMATION);
    EXPECT_EQ(Members(), members + 1);
    // The box is counted before the dialog has closed behind it, so closing needs a wait of its
    // own.
    EXPECT_TRUE(ui::seam::WaitFor([&] { return !dialog_.IsWindow(); }));
}

TEST_F(CustomerImportDialogTest, TheFileButtonPutsTheChosenPathWithItsExtension)
{
    // The order matters, as the cancelled choice expects the path left by the case before it. A
    // name without an extension gets .mdb, while .MDB is kept as it is written.
    const struct {
        const wchar_t* chosen;
        const wchar_t* path;
    } cases[] = {
        {L"/srv/old cafe/accounts", L"/srv/old cafe/accounts.mdb"},
        {L"/srv/old.cafe/accounts.MDB", L"/srv/old.cafe/accounts.MDB"},
        {L"", L"/srv/old.cafe/accounts.MDB"}, // cancelled: the path stays
    };
    for (const auto& c : cases) {
        ui::seam::AnswerNextFileDialog(c.chosen);
        ui::seam::Click(dialog_, CDlgCustomerImport::kBrowse);
        EXPECT_EQ(dialog_.Control<ui::Edit>(CDlgCustomerImport::kPath).GetWindowText(), c.path);
    }
}

} // namespace
