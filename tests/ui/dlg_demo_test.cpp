// The demo dialog as the programs' dialogs are tested: driven by control id through the seams,
// its list filled through its row function, its drawing through its paint handler, and a
// screenshot saved in the build folder.
#include "DlgDemo.h"

#include <stdexcept>

#include <gtest/gtest.h>

#include "platform/ui/Controls.h"
#include "platform/ui/ListView.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/TestSeam.h"

namespace {

class DlgDemoTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ui::seam::EnsureApplication(); }
    void SetUp() override
    {
        ASSERT_TRUE(demo.Create());
        demo.ShowWindow(ui::Show::Normal);
    }
    CDlgDemo demo;
};

TEST_F(DlgDemoTest, ReactsToTheUserByControlId)
{
    ui::seam::TypeInto(demo, CDlgDemo::kName, L"Ana");
    EXPECT_EQ(demo.Control<ui::Static>(CDlgDemo::kGreeting).GetWindowText(), L"Hello, Ana");
    ui::seam::TypeInto(demo, CDlgDemo::kName, L"");
    EXPECT_EQ(demo.Control<ui::Static>(CDlgDemo::kGreeting).GetWindowText(), L"");

    // The password edit opens only with the check box ticked; typing into it before is a fault
    // of the test, reported as such.
    EXPECT_THROW(ui::seam::TypeInto(demo, CDlgDemo::kPassword, L"x"), std::logic_error);
    ui::seam::Click(demo, CDlgDemo::kConfirm);
    ui::seam::TypeInto(demo, CDlgDemo::kPassword, L"secret");
    EXPECT_EQ(demo.Control<ui::Edit>(CDlgDemo::kPassword).GetWindowText(), L"secret");

    ui::seam::ChooseItem(demo, CDlgDemo::kChoice, 1); // sorted: Hourly, Member, Prepaid
    EXPECT_EQ(demo.Choice(), L"Member");
    EXPECT_THROW(ui::seam::ChooseItem(demo, CDlgDemo::kChoice, 3), std::logic_error);
    EXPECT_THROW(ui::seam::Click(demo, CDlgDemo::kName), std::logic_error); // not a button
}

TEST_F(DlgDemoTest, ListShowsRowsThroughItsColumnsAndKeepsRowsOnRefresh)
{
    auto& list = demo.Control<ui::ListView>(CDlgDemo::kItems);
    ASSERT_EQ(list.GetColumnCount(), static_cast<int>(CDlgDemo::Column::Count));
    EXPECT_EQ(list.GetColumnAlign(static_cast<int>(CDlgDemo::Column::Cost)), ui::ColumnAlign::Right);
    demo.ShowItems({{7, L"PC7", 30}, {3, L"PC3", 10}});
    list.SetItemState(1, ui::LVIS_SELECTED, ui::LVIS_SELECTED);
    demo.ShowItems({{9, L"PC9", 5}, {3, L"PC3", 12}});
    ASSERT_EQ(list.GetItemCount(), 2);
    EXPECT_EQ(list.GetItemText(0, 0), L"PC3"); // kept its row and its selection
    EXPECT_EQ(list.GetItemText(0, static_cast<int>(CDlgDemo::Column::Cost)), L"12");
    EXPECT_EQ(list.GetSelectedRows(), std::vector<int>{0});
    EXPECT_EQ(list.GetItemText(1, 0), L"PC9");

    ui::seam::ChooseItem(demo, CDlgDemo::kItems, 1);
    EXPECT_EQ(demo.ChosenItem(), 9);
}

TEST_F(DlgDemoTest, PaintsItsSwatchAndSavesAScreenshot)
{
    ui::seam::TypeInto(demo, CDlgDemo::kName, L"Ana");
    demo.ShowItems({{1, L"PC1", 10}, {2, L"PC2", 20}});
    const QImage image = ui::seam::Grab(demo);
    EXPECT_GT(demo.SwatchPaints(), 0);
    auto& swatch = demo.Control<ui::Static>(CDlgDemo::kSwatch);
    const QPoint centre = swatch.Widget()->mapTo(demo.Widget(), swatch.Widget()->rect().center());
    EXPECT_EQ(image.pixelColor(centre * image.devicePixelRatio()), QColor(0, 128, 0));
    EXPECT_FALSE(ui::seam::SaveScreenshot(demo, "dialog-demo").empty());
}

TEST(DlgDemoControls, NamedControlsAreCheckedAgainstTheTemplate)
{
    ui::seam::EnsureApplication();
    CDlgDemo demo;
    EXPECT_TRUE(demo.TemplateProblems().empty());
    // Access to a control the dialog does not have, or as another class, fails loudly.
    ASSERT_TRUE(demo.Create());
    try {
        (void)demo.Control<ui::Edit>(CDlgDemo::kChoice);
        ADD_FAILURE() << "no exception";
    } catch (const std::logic_error& error) {
        EXPECT_STREQ(std::string(error.what()).substr(0, 31).c_str(), "dialog 9000: no control 1030 of");
    }

    // A template that lacks a named control, or holds it as another kind, is not built.
    const auto form = ui::DialogTemplate::Parse(
        "<dialog id=\"77\" width=\"40\" height=\"20\"><control kind=\"static\" id=\"1020\"/></dialog>");
    ASSERT_TRUE(form.has_value());
    const auto problems = ui::Dialog::CheckTemplate(*form, CDlgDemo::kControls);
    ASSERT_EQ(problems.size(), std::size(CDlgDemo::kControls));
    EXPECT_EQ(problems[0], L"dialog 77: control 1000 (static) is not in the template");
    EXPECT_EQ(problems[4], L"dialog 77: control 1020 is a static, not a edit");
    std::vector<std::wstring> logged;
    ui::SetMessageLog([&](const std::wstring& line) { logged.push_back(line); });
    ui::Dialog broken(*form, CDlgDemo::kControls);
    EXPECT_FALSE(broken.Create());
    EXPECT_EQ(broken.DoModal(), -1);
    ui::SetMessageLog({});
    ASSERT_FALSE(logged.empty());
    EXPECT_EQ(logged[0], L"*** ERROR *** dialog 77: control 1000 (static) is not in the template");
}

} // namespace
