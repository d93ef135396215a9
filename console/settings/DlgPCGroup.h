#pragma once
// The PC groups: a list of the groups, their name and description edited, saved and deleted.
// The group "Default" is shown but neither edited nor deleted.
#include <string>
#include <vector>

#include "framework/ui/DlgBasic.h"

struct GroupInfo;

class CDlgPCGroup : public CDlgBasic {
public:
    static constexpr int kTemplateId = 194;
    enum ControlId : int {
        kName = 1071,
        kDescription = 1072,
        kNew = 1073,
        kSave = 1075,
        kDelete = 1014,
        kGroups = 1202,
    };
    static constexpr ui::ControlSpec kControls[] = {
        {kName, ui::Kind::Edit},   {kDescription, ui::Kind::Edit}, {kNew, ui::Kind::Button},
        {kSave, ui::Kind::Button}, {kDelete, ui::Kind::Button},    {kGroups, ui::Kind::ListView},
    };
    enum class Column { Name, Description, Count };

    CDlgPCGroup();

    bool IsCommandEnabled(unsigned id) override;
    // The id of the group in the edits, -1 for a new one.
    int EditedGroupId() const { return editedId_; }

protected:
    bool OnInitDialog() override;

private:
    void LoadPcGroupList();
    void UpdatePcGroupButtons();
    // The group of the clicked row (-1: a click beside the rows) into the edits.
    void ShowClickedGroup(int row);
    void NewGroup();
    void SaveGroup();
    void DeleteGroup();
    // The names of the price plans bound to the group, which are deleted with it.
    static std::vector<std::wstring> PlansOfGroup(const std::wstring& group);

    int editedId_ = -1;
};
