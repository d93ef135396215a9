#pragma once
// The member groups: the list, and a form to add, rename or delete one. The built-in groups
// are shown but cannot be changed.
#include <string>

#include "framework/ui/DlgBasic.h"

class CDlgMemberGroup : public CDlgBasic {
public:
    static constexpr int kTemplateId = 154;
    enum ControlId : int {
        kDelete = 1014,
        kGroups = 1070,
        kName = 1071,
        kDescription = 1072,
        kNew = 1073,
        kSave = 1075,
    };
    static constexpr ui::ControlSpec kControls[] = {
        {kDelete, ui::Kind::Button},    {kGroups, ui::Kind::ListView}, {kName, ui::Kind::Edit},
        {kDescription, ui::Kind::Edit}, {kNew, ui::Kind::Button},      {kSave, ui::Kind::Button},
    };

    CDlgMemberGroup();

    // The name field, the description, Save and Delete are greyed for a built-in group.
    bool IsCommandEnabled(unsigned id) override;

protected:
    bool OnInitDialog() override;
    void OnOK() override {}

private:
    void Refill();
    void LoadGroupAt(int row);
    void StartNewGroup();
    void SaveGroup();
    void DeleteGroup();
    void ApplyEnabling();

    int editedId_ = -1;
    // The stored name of the group being edited (empty for a new one).
    std::wstring editedName_;
};
