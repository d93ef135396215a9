// The quick-button and PC group dialogs driven by control id against the built server program
// run in service mode on loopback.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "console/settings/DlgMoneyButtonSetup.h"
#include "console/settings/DlgPCGroup.h"
#include "console/settings/DlgTimeButtonSetup.h"
#include "console/support/LoggedInConsole.h"
#include "platform/ui/ListView.h"
#include "records/PriceInfo.h"

namespace {

// One row per dialog, so the same tests can run over both. The key names the stored setting, and
// list and edit are the control ids to drive.
struct QuickButtons {
    const char* name;
    // A factory instead of a dialog, because the tests open a fresh one each time to see what was
    // really stored.
    std::function<std::unique_ptr<CDlgQuickButtonSetupBasic>()> make;
    const wchar_t* key;
    const wchar_t* defaultValue;
    int list;
    int edit;
};

const QuickButtons kQuickButtons[] = {
    {"Time", [] { return std::make_unique<CDlgTimeButtonSetup>(); }, CDlgTimeButtonSetup::kKey,
     CDlgTimeButtonSetup::kDefault, CDlgTimeButtonSetup::kValues, CDlgTimeButtonSetup::kValue},
    {"Money", [] { return std::make_unique<CDlgMoneyButtonSetup>(); }, CDlgMoneyButtonSetup::kKey,
     CDlgMoneyButtonSetup::kDefault, CDlgMoneyButtonSetup::kValues, CDlgMoneyButtonSetup::kValue},
};

class SetupDialogs : public LoggedInConsole {
protected:
    // Writes the setting directly, past the dialogs; the service answers 1 on success. An ASSERT
    // in a helper leaves only the helper, so the test goes on but is marked as failed.
    void Store(const wchar_t* key, const std::wstring& value)
    {
        ASSERT_EQ(g_remoteDB.ConfigUpdate(key, value), 1);
    }
    static std::vector<std::wstring> Rows(const ui::ListView& list, int column = 0)
    {
        std::vector<std::wstring> rows;
        for (int row = 0; row < list.GetItemCount(); ++row)
            rows.push_back(list.GetItemText(row, column));
        return rows;
    }
    // Finds the first row whose first column is exactly the text, or gives -1. Tests must check
    // for that before they use the row.
    static int RowOf(const ui::ListView& list, const std::wstring& text)
    {
        for (int row = 0; row < list.GetItemCount(); ++row) {
            if (list.GetItemText(row, 0) == text)
                return row;
        }
        return -1;
    }
};

using Values = std::vector<std::wstring>;

TEST_F(SetupDialogs, QuickButtonsShowAtMostSixStoredValuesAndOkStoresTheListOrTheDefault)
{
    for (const QuickButtons& dialog : kQuickButtons) {
        SCOPED_TRACE(dialog.name);
        // Nine fields, one of them empty. The empty one is dropped and the first six values are
        // shown, so 7 and 8 are cut off, and pressing OK writes the shortened list back.
        Store(dialog.key, L"1,,2,3,4,5,6,7,8");
        auto opened = dialog.make();
        Open(*opened);
        EXPECT_EQ(opened->ShownValues(), (Values{L"1", L"2", L"3", L"4", L"5", L"6"}));
        ClickQuietly(*opened, ui::IDOK);
        EXPECT_EQ(StoredSetting(dialog.key), L"1,2,3,4,5,6");

        auto emptied = dialog.make();
        Open(*emptied);
        // Row 0 is deleted each time because the rest move up. The loop ends only if each
        // confirmed deletion really removes a row.
        while (emptied->ShownValues().size() > 0) {
            ui::seam::ChooseItem(*emptied, dialog.list, 0);
            EXPECT_EQ(ClickAnswering(*emptied, CDlgQuickButtonSetupBasic::kDelete, ui::IDYES),
                      L"Are you sure to delete this item?");
        }
        ClickQuietly(*emptied, ui::IDOK);
        // An emptied list is stored as the default values, not as an empty setting.
        EXPECT_EQ(StoredSetting(dialog.key), dialog.defaultValue);
    }
}

TEST_F(SetupDialogs, QuickButtonsAddSortsAsNumbersAndRefusesWhatNoButtonCanBe)
{
    struct Refusal {
        const wchar_t* typed;
        const wchar_t* message;
    };
    for (const QuickButtons& dialog : kQuickButtons) {
        SCOPED_TRACE(dialog.name);
        Store(dialog.key, L"30,60,90");
        auto setup = dialog.make();
        Open(*setup);
        ui::seam::TypeInto(*setup, dialog.edit, L"45");
        ClickQuietly(*setup, CDlgQuickButtonSetupBasic::kAdd);
        ui::seam::TypeInto(*setup, dialog.edit, L"3");
        ClickQuietly(*setup, CDlgQuickButtonSetupBasic::kAdd);
        // New values are put in their place, not at the end: 45 goes between 30 and 60, and 3 goes
        // to the front.
        EXPECT_EQ(setup->ShownValues(), (Values{L"3", L"30", L"45", L"60", L"90"}));

        // Must outlive the loop below, whose cases keep only pointers into it. The upper limit is
        // 10080 for times and 99999 for money, so 100000 is too large for both.
        const std::wstring wrongNumber = L"Enter a whole number from 1 to " +
                                         std::to_wstring(dialog.name == std::string("Time") ? 10080 : 99999) +
                                         L".";
        // Blanks count as empty, and 060 is a duplicate of 60 because values are compared as
        // numbers.
        for (const Refusal& c :
             {Refusal{L"", L"Time cannot be empty!"}, Refusal{L"  ", L"Time cannot be empty!"},
              Refusal{L"60", L"Item already exists!"}, Refusal{L"060", L"Item already exists!"},
              Refusal{L"abc", wrongNumber.c_str()}, Refusal{L"0", wrongNumber.c_str()},
              Refusal{L"-5", wrongNumber.c_str()}, Refusal{L"2.5", wrongNumber.c_str()},
              Refusal{L"100000", wrongNumber.c_str()}}) {
            SCOPED_TRACE(c.typed);
            ui::seam::TypeInto(*setup, dialog.edit, c.typed);
            EXPECT_EQ(ClickAnswering(*setup, CDlgQuickButtonSetupBasic::kAdd), c.message);
            EXPECT_EQ(setup->ShownValues().size(), 5u);
        }
        // 120 is the sixth value and still fits. 150 would be valid by itself but is refused as
        // the seventh.
        ui::seam::TypeInto(*setup, dialog.edit, L"120");
        ClickQuietly(*setup, CDlgQuickButtonSetupBasic::kAdd);
        ui::seam::TypeInto(*setup, dialog.edit, L"150");
        EXPECT_EQ(ClickAnswering(*setup, CDlgQuickButtonSetupBasic::kAdd),
                  L"You cannot make more than 6 buttons.");

        // A click on a row shows its value; deleting asks, and No keeps it.
        ui::seam::ChooseItem(*setup, dialog.list, 2);
        // The rows are now 3, 30, 45, 60, 90 and 120, so row 2 is 45.
        EXPECT_EQ(setup->Control<ui::Edit>(dialog.edit).GetWindowText(), L"45");
        EXPECT_EQ(ClickAnswering(*setup, CDlgQuickButtonSetupBasic::kDelete, ui::IDNO),
                  L"Are you sure to delete this item?");
        ui::seam::SaveScreenshot(*setup, std::string("quick-buttons-") + dialog.name);
        ClickQuietly(*setup, ui::IDOK);
        // 120 comes last, which shows the numeric order: sorted as text it would stand before 3.
        EXPECT_EQ(StoredSetting(dialog.key), L"3,30,45,60,90,120");

        // Deleting changes only the list on the screen. The setting is written on OK, so Cancel
        // leaves the stored values alone.
        auto cancelled = dialog.make();
        Open(*cancelled);
        ui::seam::ChooseItem(*cancelled, dialog.list, 0);
        ClickAnswering(*cancelled, CDlgQuickButtonSetupBasic::kDelete, ui::IDYES);
        ui::seam::Click(*cancelled, ui::IDCANCEL);
        EXPECT_EQ(StoredSetting(dialog.key), L"3,30,45,60,90,120");
    }
}

TEST_F(SetupDialogs, PcGroupDefaultIsShownButNeitherEditedNorDeleted)
{
    CDlgPCGroup groups;
    Open(groups);
    const ui::ListView& list = groups.Control<ui::ListView>(CDlgPCGroup::kGroups);
    // Looked up by name, so the test does not depend on the order of the groups.
    const int defaultRow = RowOf(list, L"Default");
    ASSERT_GE(defaultRow, 0);
    ui::seam::ChooseItem(groups, CDlgPCGroup::kGroups, defaultRow);
    EXPECT_EQ(groups.Control<ui::Edit>(CDlgPCGroup::kName).GetWindowText(), L"Default");
    for (const int id :
         {CDlgPCGroup::kName, CDlgPCGroup::kDescription, CDlgPCGroup::kSave, CDlgPCGroup::kDelete})
        EXPECT_FALSE(groups.GetDlgItem(id)->IsWindowEnabled()) << id;
    ui::seam::SaveScreenshot(groups, "pc-group-default");

    // New leaves the default group: the fields are enabled again and the name is cleared. Saving
    // at this point is refused, since a group needs a name.
    ClickQuietly(groups, CDlgPCGroup::kNew);
    for (const int id :
         {CDlgPCGroup::kName, CDlgPCGroup::kDescription, CDlgPCGroup::kSave, CDlgPCGroup::kDelete})
        EXPECT_TRUE(groups.GetDlgItem(id)->IsWindowEnabled()) << id;
    EXPECT_EQ(groups.Control<ui::Edit>(CDlgPCGroup::kName).GetWindowText(), L"");
    EXPECT_EQ(ClickAnswering(groups, CDlgPCGroup::kSave), L"Group name cannot be empty!");
}

TEST_F(SetupDialogs, PcGroupIsAddedRenamedAndDeletedWithEveryPlanBoundToIt)
{
    CDlgPCGroup groups;
    Open(groups);
    ClickQuietly(groups, CDlgPCGroup::kNew);
    ui::seam::TypeInto(groups, CDlgPCGroup::kName, L"Gaming");
    ui::seam::TypeInto(groups, CDlgPCGroup::kDescription, L"Front row");
    ClickAnswering(groups, CDlgPCGroup::kSave);
    // The mask picks the icon bits out of the flags. The information icon marks success, so the
    // test does not depend on the wording.
    EXPECT_EQ(ui::seam::LastMessageBox().flags & ui::MB_ICONMASK, ui::MB_ICONINFORMATION);
    const ui::ListView& list = groups.Control<ui::ListView>(CDlgPCGroup::kGroups);
    const int row = RowOf(list, L"Gaming");
    ASSERT_GE(row, 0);
    EXPECT_EQ(list.GetItemText(row, 1), L"Front row");
    // Each row carries its group's id as item data. After the first save the dialog holds the new
    // id, which is what makes the next save a rename instead of a second group.
    EXPECT_EQ(groups.EditedGroupId(), list.GetItemData(row));

    // Saved again it is the same group, renamed.
    ui::seam::TypeInto(groups, CDlgPCGroup::kName, L"VIP");
    ClickAnswering(groups, CDlgPCGroup::kSave);
    // Two rows are left, Default and VIP, so the rename added none.
    EXPECT_EQ(Rows(list).size(), 2u);
    ASSERT_GE(RowOf(list, L"VIP"), 0);
    EXPECT_LT(RowOf(list, L"Gaming"), 0);

    // Both plans name the group by its new name, which is how the dialog finds them when it asks
    // about deletion.
    for (const wchar_t* plan : {L"VIP members", L"VIP guests"}) {
        PriceInfo price;
        price.name = plan;
        price.price1 = 2.0f;
        price.pcGroup = L"VIP";
        // Compared as a wstring, since comparing two literals would compare their addresses.
        price.memberGroup = plan == std::wstring(L"VIP members") ? L"Member" : L"Guest";
        std::wstring message;
        ASSERT_EQ(g_remoteDB.PriceAddNew(price, message), 1) << platform::ToUtf8(message);
    }
    // The group shown is deleted even when another name was typed over it.
    ui::seam::TypeInto(groups, CDlgPCGroup::kName, L"Default");
    // The question names the plans of VIP although the name field now says Default, so the
    // deletion goes by the group being edited and not by the typed text. Answering No leaves the
    // row in place.
    const std::wstring question = ClickAnswering(groups, CDlgPCGroup::kDelete, ui::IDNO);
    EXPECT_EQ(
        question,
        L"This pc group has been used for price [VIP members, VIP guests]. If you delete this pc "
        L"group, the price [VIP members, VIP guests] will also been deleted. Are you sure to continue?");
    ASSERT_GE(RowOf(list, L"VIP"), 0);

    const int boxes = ui::seam::MessageBoxCount();
    // Both answers are queued before the click, because it opens two boxes one after the other and
    // each waits for its reply.
    ui::seam::AnswerNextMessageBox(ui::IDYES);
    ui::seam::AnswerNextMessageBox(ui::IDOK);
    ui::seam::Click(groups, CDlgPCGroup::kDelete);
    EXPECT_EQ(ui::seam::MessageBoxCount(), boxes + 2); // the question, then the service's answer
    EXPECT_EQ(ui::seam::LastMessageBox().flags & ui::MB_ICONMASK, ui::MB_ICONINFORMATION);
    EXPECT_LT(RowOf(list, L"VIP"), 0);
    ASSERT_GE(RowOf(list, L"Default"), 0);
    PriceInfo price;
    // The lookup itself succeeds with 1. An id of -1 is what says that no plan has this name any
    // more, so the plan went with its group.
    EXPECT_EQ(g_remoteDB.PriceGetListByName(L"VIP members", price), 1);
    EXPECT_EQ(price.id, -1);
    ui::seam::SaveScreenshot(groups, "pc-group");
}

} // namespace
