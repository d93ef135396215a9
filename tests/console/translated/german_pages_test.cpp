// The report and price tabs, the price test, the settings sheet's pages and the setup dialogs
// shown in German, each saved as a screenshot, against the service on loopback.
#include <filesystem>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "console/prices/DlgChildPrice.h"
#include "console/prices/DlgDyPriceTest.h"
#include "console/reports/DlgChildReport.h"
#include "console/settings/DlgMoneyButtonSetup.h"
#include "console/settings/DlgOptionBase.h"
#include "console/settings/DlgPCGroup.h"
#include "console/settings/DlgTimeButtonSetup.h"
#include "console/support/LoggedInConsole.h"
#include "framework/Translation.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Resources.h"
#include "platform/ui/TestSeam.h"

namespace {

namespace fs = std::filesystem;

class GermanPages : public LoggedInConsole {
protected:
    static void SetUpTestSuite()
    {
        LoggedInConsole::SetUpTestSuite();
        // The shipped language files beside the program, German chosen.
        fs::create_directories(fs::path(GetLanguageFolder()));
        for (const auto& file : fs::directory_iterator(fs::path(ui::ResourceFolder()) / "Language"))
            fs::copy_file(file.path(), fs::path(GetLanguageFolder()) / file.path().filename(),
                          fs::copy_options::overwrite_existing);
        ASSERT_TRUE(SetLanguageCode(L"DEU"));
    }
    static void Shoot(ui::Dialog& dialog, const std::string& name)
    {
        EXPECT_FALSE(ui::seam::SaveScreenshot(dialog, "deu-" + name).empty());
    }
    static std::wstring Text(ui::Dialog& dialog, int id) { return dialog.GetDlgItem(id)->GetWindowText(); }
};

TEST_F(GermanPages, TheReportAndPriceTabsSpeakGerman)
{
    CDlgChildReport report;
    Open(report);
    ASSERT_TRUE(ui::seam::WaitFor([&] { return report.ShownSearches() >= 1; }, 20000));
    EXPECT_EQ(Text(report, CDlgChildReport::kSearch), L"Suchen");
    EXPECT_EQ(report.Control<ui::ComboBox>(CDlgChildReport::kPreset).GetWindowText(), L"Heute");
    Shoot(report, "report-tab");
    report.DestroyWindow();

    CDlgChildPrice price;
    Open(price);
    EXPECT_EQ(Text(price, CDlgChildPrice::kNew), L"Neu");
    EXPECT_EQ(Text(price, CDlgChildPrice::kFixed), L"Festpreis");
    Shoot(price, "price-tab");
    price.DestroyWindow();

    CDlgDyPriceTest test(L"Abend", L"0.10", L"30,2.00|60,3.00");
    Open(test);
    Shoot(test, "price-test");
    test.DestroyWindow();
}

TEST_F(GermanPages, TheSettingsSheetAndTheSetupDialogsSpeakGerman)
{
    CDlgOptionBase sheet(nullptr);
    ui::seam::RunSoon([&] {
        Shoot(sheet.General(), "settings-general");
        ASSERT_TRUE(sheet.Sheet().SetActivePage(1));
        Shoot(sheet.Client(), "settings-client");
        ASSERT_TRUE(sheet.Sheet().SetActivePage(2));
        Shoot(sheet.Notify(), "settings-notification");
        sheet.Sheet().PressButton(ui::IDCANCEL);
    });
    (void)sheet.DoModal();

    CDlgPCGroup groups;
    Open(groups);
    EXPECT_EQ(groups.GetWindowText(), L"PC-Gruppe");
    Shoot(groups, "pc-group");
    groups.DestroyWindow();
    CDlgTimeButtonSetup time;
    Open(time);
    EXPECT_EQ(time.GetWindowText(), L"Zeittasten einrichten");
    Shoot(time, "time-buttons");
    time.DestroyWindow();
    CDlgMoneyButtonSetup money;
    Open(money);
    Shoot(money, "money-buttons");
    money.DestroyWindow();
}

} // namespace
