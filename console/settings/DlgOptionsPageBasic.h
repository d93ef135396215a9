#pragma once
// A page of the settings sheet: shows its part of the settings each time it is shown, applies
// its enable rules then and on every click of a check box, and takes its part back when it is
// left or the sheet's OK is pressed, refusing (with a message naming the field) what is out of
// range.
#include <initializer_list>
#include <span>

#include "console/settings/OptionSettings.h"
#include "platform/ui/PropertySheet.h"

class CDlgOptionsPageBasic : public ui::PropertyPage {
public:
    bool OnSetActive() override;
    bool OnKillActive() override;

protected:
    CDlgOptionsPageBasic(int templateId, std::span<const ui::ControlSpec> controls, OptionSettings& settings);
    bool OnInitDialog() override;

    virtual void ShowFields() = 0;
    // False (after its message) when a field cannot be taken.
    virtual bool TakeFields() = 0;
    virtual void ApplyEnableRules() = 0;
    // The enable rules run again after a click on each of the check boxes.
    void FollowChecks(std::initializer_list<int> checks);

    void ShowCheck(int id, int value);
    int TakeCheck(int id) const;
    void ShowNumber(int id, int value);
    // The edit's whole number within the bounds into the value; else a message naming the field.
    bool TakeNumber(int id, const wchar_t* field, NumberBounds bounds, int& value);
    void EnableControls(std::initializer_list<int> ids, bool enable);

    OptionSettings& settings_;
};
