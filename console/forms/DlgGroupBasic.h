#pragma once
// The base of the group managers (member groups, product groups): the list of groups with
// their descriptions, keyed by the group's id, and a form of one group to add, save or delete.
// The derived dialog names its template, its list and the data operations of its groups.
#include <span>
#include <string>
#include <vector>

#include "framework/ui/DlgBasic.h"

struct GroupInfo;

class CDlgGroupBasic : public CDlgBasic {
public:
    // The ids both group managers share.
    enum ControlId : int {
        kDelete = 1014,
        kName = 1071,
        kDescription = 1072,
        kAdd = 1073,
        kSave = 1075,
    };

protected:
    static constexpr const wchar_t* kNameEmpty = L"Group name cannot be empty!";

    CDlgGroupBasic(int templateId, std::span<const ui::ControlSpec> controls, int listId);

    bool OnInitDialog() override;
    void OnOK() override {}

    // The data operations of the groups, on the service.
    virtual int GetGroups(std::vector<GroupInfo>& groups) = 0;
    virtual int GetGroup(int id, GroupInfo& group) = 0;
    virtual int AddGroup(const std::wstring& name, const std::wstring& description,
                         std::wstring& message) = 0;
    virtual int UpdateGroup(int id, const std::wstring& name, const std::wstring& description,
                            std::wstring& message) = 0;
    virtual int DeleteGroup(const std::wstring& name, std::wstring& message) = 0;
    // The form now shows another group (or none): the derived dialog adjusts its controls.
    virtual void FormChanged() {}

    void Refill();
    // The group of the row into the form; a row of no group empties the form.
    void LoadGroupAt(int row);
    void ClearForm();
    // Adds the form's group, or stores it over the edited one; the message is shown either way.
    void StoreGroup(bool add);
    // Deletes the group loaded into the form (its stored name, whatever the field now says),
    // after the question when one is given.
    void DeleteEditedGroup(const std::wstring& question);

    int editedId_ = -1;
    std::wstring editedName_; // as stored, empty for none

private:
    int listId_;
};
