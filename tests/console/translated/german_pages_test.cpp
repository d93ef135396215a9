// The report, price and store tabs, the price test, the store's dialogs, the settings sheet's
// pages and the setup dialogs shown in German, each saved as a screenshot, against the service
// on loopback.
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "console/orders/DlgCollectPayment.h"
#include "console/prices/DlgChildPrice.h"
#include "console/prices/DlgDyPriceTest.h"
#include "console/products/DlgDelivery.h"
#include "console/products/DlgProduct.h"
#include "console/products/DlgProductGroup.h"
#include "console/reports/DlgChildReport.h"
#include "console/settings/DlgMoneyButtonSetup.h"
#include "console/settings/DlgOptionBase.h"
#include "console/settings/DlgPCGroup.h"
#include "console/settings/DlgTimeButtonSetup.h"
#include "console/store/DlgChildSell.h"
#include "console/support/CafeOrders.h"
#include "console/support/LoggedInConsole.h"
#include "console/support/OwnTexts.h"
#include "framework/Translation.h"
#include "platform/IniFile.h"
#include "platform/TextCodec.h"
#include "platform/ui/Controls.h"
#include "platform/ui/ListView.h"
#include "platform/ui/Resources.h"
#include "platform/ui/TestSeam.h"

namespace {

namespace fs = std::filesystem;

// Each test opens dialogs while German is the chosen language, compares some of their texts with
// fixed German words or with the entries of deu.ini, and saves a picture of each dialog. The
// language is chosen once for the whole suite, after the service is up and the language files are
// in place, so each dialog is created with it already set. The tests share that choice and the
// running service. Texts that are not compared can be judged from the pictures alone.
class GermanPages : public LoggedInConsole {
protected:
    static void SetUpTestSuite()
    {
        // This static function hides the base's function of the same name, so the base has to be
        // called here. It creates the application and starts the service, both needed before a
        // dialog opens.
        LoggedInConsole::SetUpTestSuite();
        // The shipped language files beside the program, German chosen.
        fs::create_directories(fs::path(GetLanguageFolder()));
        // An earlier run may have left copies behind. Without overwrite_existing, copy_file
        // reports an existing target as an error and the suite would not get as far as choosing
        // German.
        for (const auto& file : fs::directory_iterator(fs::path(ui::ResourceFolder()) / "Language"))
            fs::copy_file(file.path(), fs::path(GetLanguageFolder()) / file.path().filename(),
                          fs::copy_options::overwrite_existing);
        ASSERT_TRUE(SetLanguageCode(L"DEU"));
    }
    static void Shoot(ui::Dialog& dialog, const std::string& name)
    {
        // An empty result counts as a failed save. EXPECT lets the test go on to its other
        // dialogs.
        EXPECT_FALSE(ui::seam::SaveScreenshot(dialog, "deu-" + name).empty());
    }
    // The dialog must have been created and must hold the control, as the result of GetDlgItem is
    // used directly.
    static std::wstring Text(ui::Dialog& dialog, int id) { return dialog.GetDlgItem(id)->GetWindowText(); }
    // The shipped German entry of an English text; empty when the file has none.
    static std::wstring GermanEntry(const std::wstring& english)
    {
        // The English text itself is the key, and the empty default is what marks a missing entry.
        return platform::ReadIniString(GetLanguageFolder() + L"/deu.ini", L"Language", english, L"");
    }
};

TEST_F(GermanPages, TheReportAndPriceTabsSpeakGerman)
{
    CDlgChildReport report;
    Open(report);
    // The tab searches by itself when opened, without a click. Waiting until one search is shown
    // keeps the picture from being taken before the results are there, and a timeout ends the
    // test.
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
    // DoModal returns only when the sheet is closed, so the steps are queued before it and run
    // while the sheet is open. The general page is active at first, pages 1 and 2 are switched to
    // before their pictures, and the final cancel is what lets DoModal return.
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

TEST_F(GermanPages, TheStoreTabAndTheDialogsItOpensSpeakGerman)
{
    // The stock of 4 carries the end of this test: an order of 5 must be refused and an order of 2
    // accepted.
    AddProduct(L"Tea", 1.1f, 4);
    std::vector<std::unique_ptr<ui::Dialog>> dialogs;
    dialogs.push_back(std::make_unique<CDlgChildSell>());
    dialogs.push_back(std::make_unique<CDlgCollectPayment>(L"2.20", L"anna", L"PC-01"));
    dialogs.push_back(std::make_unique<CDlgDelivery>());
    dialogs.push_back(std::make_unique<CDlgProduct>());
    dialogs.push_back(std::make_unique<CDlgProductGroup>());
    // The names run parallel to the dialogs above, so both lists must keep the same order and
    // length.
    const std::vector<std::string> names = {"store-tab", "payment", "product-entry", "products",
                                            "product-groups"};
    // Counts the compared texts over all five dialogs. If OwnTexts found next to nothing, the loop
    // would pass without having checked much; the lower bound after it rules that out.
    size_t shownTexts = 0;
    for (size_t i = 0; i < dialogs.size(); ++i) {
        Open(*dialogs[i]);
        Shoot(*dialogs[i], names[i]);
        // Each text the operator sees is a German entry's (an English text without one stays
        // English and is found under no entry).
        for (const std::wstring& text : OwnTexts(*dialogs[i])) {
            ++shownTexts;
            // The shown text is turned back into its English key, and that key must have an entry.
            // Product data such as "Tea" does not get here, since OwnTexts takes only the column
            // titles of a list.
            EXPECT_FALSE(GermanEntry(RetranslateText(text, L"ENU")).empty())
                << names[i] << ": " << platform::ToUtf8(text);
        }
    }
    EXPECT_GT(shownTexts, 40u);
    // The cast holds only while CDlgChildSell is the first dialog put into the list.
    auto& store = static_cast<CDlgChildSell&>(*dialogs.front());
    // The loop asks whether an entry exists, not how it reads. These fixed words check the German
    // wording itself.
    EXPECT_EQ(Text(store, CDlgChildSell::kSell), L"Verkaufen");
    EXPECT_EQ(store.Control<ui::ListView>(CDlgChildSell::kProducts).GetColumnText(2), L"Bestand");
    EXPECT_EQ(store.Control<ui::ListView>(CDlgChildSell::kOrders).GetColumnText(1), L"Anzahl");
    // The store tab's warnings.
    struct Warning {
        int button;
        const wchar_t* count; // typed first when not null
        const wchar_t* english;
    };
    // The order matters: the first three warnings need a tab with no product chosen and nothing
    // ordered, while the last two choose a product and leave it chosen.
    for (const Warning& c : {Warning{CDlgChildSell::kAddOrder, nullptr, L"Please select a product first."},
                             Warning{CDlgChildSell::kDeleteOrder, nullptr, L"Please select a order first."},
                             Warning{CDlgChildSell::kSell, nullptr, L"Please order some items first."},
                             Warning{CDlgChildSell::kAddOrder, L"abc", L"Please enter a valid count."},
                             Warning{CDlgChildSell::kAddOrder, L"5", L"Stock is not enough!"}}) {
        SCOPED_TRACE(platform::ToUtf8(c.english));
        if (c.count) {
            ui::seam::ChooseItem(store, CDlgChildSell::kProducts, 0);
            ui::seam::TypeInto(store, CDlgChildSell::kCount, c.count);
        }
        // The expected text comes from the language file. Were the entry missing, it would be
        // empty and the comparison would fail against the text of the box.
        EXPECT_EQ(ClickAnswering(store, c.button), GermanEntry(c.english));
    }
    // 2 is within the stock of 4, so the order is taken without a message and the picture shows a
    // filled order list.
    ui::seam::TypeInto(store, CDlgChildSell::kCount, L"2");
    ClickQuietly(store, CDlgChildSell::kAddOrder);
    Shoot(store, "store-tab-order");
    for (const auto& dialog : dialogs)
        dialog->DestroyWindow();
}

} // namespace
