#pragma once
// The product groups: the list, and a form to add, rename or delete one. The service refuses
// to change the built-in groups.
#include "console/forms/DlgGroupBasic.h"

class CDlgProductGroup : public CDlgGroupBasic {
public:
    static constexpr int kTemplateId = 170;
    enum ControlId : int {
        kGroups = 1136,
    };
    static constexpr ui::ControlSpec kControls[] = {
        {kDelete, ui::Kind::Button},    {kGroups, ui::Kind::ListView}, {kName, ui::Kind::Edit},
        {kDescription, ui::Kind::Edit}, {kAdd, ui::Kind::Button},      {kSave, ui::Kind::Button},
    };

    CDlgProductGroup();

protected:
    int GetGroups(std::vector<GroupInfo>& groups) override;
    int GetGroup(int id, GroupInfo& group) override;
    int AddGroup(const std::wstring& name, const std::wstring& description, std::wstring& message) override;
    int UpdateGroup(int id, const std::wstring& name, const std::wstring& description,
                    std::wstring& message) override;
    int DeleteGroup(const std::wstring& name, std::wstring& message) override;

private:
    // The refusal when no group is loaded into the form.
    bool RefuseWithoutGroup();
};
