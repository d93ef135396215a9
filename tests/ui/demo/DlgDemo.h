#pragma once
// The window layer's demo dialog, written as every dialog of the programs is: the control ids
// named here, the template DlgDemo.xml beside this file, the wiring declared in the
// constructor, a list filled through its column enum and a row function.
#include <string>
#include <vector>

#include "platform/RowMerge.h"
#include "platform/ui/Dialog.h"

// One line of the demo list.
struct DemoItem {
    int id = 0;
    std::wstring name;
    int cost = 0;
};

class CDlgDemo : public ui::Dialog {
public:
    static constexpr int kTemplateId = 9000;
    enum ControlId : int {
        kGreeting = 1000,
        kHidden = 1001,
        kConfirm = 1010,
        kOne = 1011,
        kTwo = 1012,
        kName = 1020,
        kPassword = 1021,
        kNotes = 1022,
        kChoice = 1030,
        kItems = 1040,
        kSwatch = 1045,
        kSplitter = 1004,
    };
    static constexpr ui::ControlSpec kControls[] = {
        {kGreeting, ui::Kind::Static},   {kConfirm, ui::Kind::Checkbox}, {kOne, ui::Kind::Radio},
        {kTwo, ui::Kind::Radio},         {kName, ui::Kind::Edit},        {kPassword, ui::Kind::Edit},
        {kNotes, ui::Kind::Edit},        {kChoice, ui::Kind::ComboBox},  {kItems, ui::Kind::ListView},
        {kSwatch, ui::Kind::Picture},    {kSplitter, ui::Kind::Splitter},
    };
    enum class Column { Name, Cost, Count };

    CDlgDemo();

    // The list shows these items (merged into the rows shown, keyed by the item's id).
    void ShowItems(const std::vector<DemoItem>& items);
    // The row of one item, a text per Column.
    static platform::RowTexts RowOf(const DemoItem& item);

    // What the user did.
    int ChosenItem() const { return chosenItem_; }
    std::wstring Choice() const { return choice_; }
    int SwatchPaints() const { return swatchPaints_; }

protected:
    bool OnInitDialog() override;

private:
    void GreetByName();
    void ConfirmChanged();

    int chosenItem_ = 0;
    std::wstring choice_;
    int swatchPaints_ = 0;
};
