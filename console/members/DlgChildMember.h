#pragma once
// The member tab: the members found by a search text and a member group, and the commands on
// them (add, edit, delete, top-up, correction, password, sale). A Cashier operator is sent no
// staff accounts by the service and is offered nothing that only an Admin may do.
#include <string>
#include <vector>

#include "console/main/ConsoleTab.h"
#include "framework/ui/DlgBasic.h"
#include "platform/RowMerge.h"

struct MemberInfo;

class CDlgChildMember : public CDlgBasic, public ConsoleTab {
public:
    static constexpr int kTemplateId = 130;
    static constexpr int kMenuId = 193;
    enum ControlId : int {
        kListPlace = 1003,
        kSearchText = 1008,
        kMembers = 1011,
        kNew = 1013,
        kDelete = 1014,
        kEdit = 1015,
        kTopup = 1017,
        kTopupFix = 1018,
        kGroup = 1024,
        kManageGroup = 1025,
        kSearch = 1046,
        kChangePassword = 1097,
        kSell = 1132,
    };
    static constexpr ui::ControlSpec kControls[] = {
        {kListPlace, ui::Kind::Static}, {kSearchText, ui::Kind::Edit},    {kMembers, ui::Kind::ListView},
        {kNew, ui::Kind::Button},       {kEdit, ui::Kind::Button},        {kTopup, ui::Kind::Button},
        {kGroup, ui::Kind::ComboBox},   {kManageGroup, ui::Kind::Button}, {kSearch, ui::Kind::Button},
    };
    enum class Column {
        Account,
        Active,
        Group,
        Balance,
        LastName,
        FirstName,
        Email,
        Phone,
        IdCard,
        Expiry,
        Count
    };

    CDlgChildMember();

    // ConsoleTab
    ui::Dialog& Page() override { return *this; }
    void Refresh() override { RefreshMembers(); }
    void SaveListWidth() override;

    void RefreshMembers();
    bool IsCommandEnabled(unsigned id) override;
    bool PreTranslateMessage(ui::Window& target, unsigned msg, uintptr_t wParam, intptr_t lParam) override;

    [[nodiscard]] static platform::RowTexts RowOf(const MemberInfo& member);

protected:
    bool OnInitDialog() override;
    bool OnCommand(unsigned id, unsigned code) override;
    void OnOK() override {}
    void OnCancel() override {}

private:
    void FillGroups();
    // The member id of the first selected row, or -1 after "Please select a member first.".
    int FirstSelectedMember();
    [[nodiscard]] std::wstring SelectedText(Column column) const;
    void DeleteSelected();
    void TopUp();
    void ManageGroups();
    void Sell();
    void ApplyEnabling();
    void Sort(int column);

    bool refreshFailureShown_ = false;
    bool ascending_ = true;
};
