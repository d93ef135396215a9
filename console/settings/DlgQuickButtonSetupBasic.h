#pragma once
// The setup of the PC tab's six quick buttons (minutes or money): the values kept in one setting
// as "v1,v2,...", each a whole number above 0, shown sorted as numbers.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "framework/ui/DlgBasic.h"
#include "platform/ui/ListView.h"

class CDlgQuickButtonSetupBasic : public CDlgBasic {
public:
    static constexpr int kMaxButtons = 6;
    static constexpr int kAdd = 1073;
    static constexpr int kDelete = 1014;

    struct Setup {
        int listId;
        int editId;
        const wchar_t* key;
        const wchar_t* defaultValue;
        const wchar_t* columnTitle;
        int maxValue;
    };

    // The rows of the stored value: its non-empty pieces, at most six, in their order.
    static std::vector<std::wstring> ButtonValues(const std::wstring& stored);
    // The value stored for the rows: joined by ",", the default when there are none.
    static std::wstring StoredValue(const std::vector<std::wstring>& values,
                                    const std::wstring& defaultValue);
    std::vector<std::wstring> ShownValues() const;

protected:
    CDlgQuickButtonSetupBasic(int templateId, std::span<const ui::ControlSpec> controls, const Setup& setup);
    bool OnInitDialog() override;
    void OnOK() override;

private:
    ui::ListView& List() const;
    // A row of its own item data, which the sort keys the rows by.
    void AppendRow(const std::wstring& value);
    void ShowSelected();
    void AddValue();
    void DeleteValue();

    Setup setup_;
    intptr_t nextItemData_ = 0;
};
