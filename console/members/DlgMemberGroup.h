#pragma once
// The member groups: the list, and a form to add, rename or delete one. The built-in groups
// are shown but cannot be changed.
#include "console/forms/DlgGroupBasic.h"

class CDlgMemberGroup : public CDlgGroupBasic {
public:
    static constexpr int kTemplateId = 154;
    enum ControlId : int {
        kGroups = 1070,
        kNew = kAdd,
    };
    static constexpr ui::ControlSpec kControls[] = {
        {kDelete, ui::Kind::Button},    {kGroups, ui::Kind::ListView}, {kName, ui::Kind::Edit},
        {kDescription, ui::Kind::Edit}, {kNew, ui::Kind::Button},      {kSave, ui::Kind::Button},
    };

    CDlgMemberGroup();

    // The name field, the description, Save and Delete are greyed for a built-in group.
    bool IsCommandEnabled(unsigned id) override;

protected:
    int GetGroups(std::vector<GroupInfo>& groups) override;
    int GetGroup(int id, GroupInfo& group) override;
    int AddGroup(const std::wstring& name, const std::wstring& description, std::wstring& message) override;
    int UpdateGroup(int id, const std::wstring& name, const std::wstring& description,
                    std::wstring& message) override;
    int DeleteGroup(const std::wstring& name, std::wstring& message) override;
    void FormChanged() override;

private:
    void DeleteWithItsPrices();
};
