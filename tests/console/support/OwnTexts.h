#pragma once
// The texts a dialog shows of its own: its caption, its labels and buttons, its lists' column
// titles and its tab titles (edits and combo boxes hold data).
#include <string>
#include <vector>

#include "platform/ui/Controls.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/ListView.h"

inline std::vector<std::wstring> OwnTexts(ui::Dialog& dialog)
{
    std::vector<std::wstring> texts{dialog.GetWindowText()};
    for (ui::Window* child : dialog.GetChildren()) {
        if (auto* list = dynamic_cast<ui::ListView*>(child)) {
            for (int column = 0; column < list->GetColumnCount(); ++column)
                texts.push_back(list->GetColumnText(column));
        } else if (auto* tabs = dynamic_cast<ui::TabControl*>(child)) {
            for (int item = 0; item < tabs->GetItemCount(); ++item)
                texts.push_back(tabs->GetItemText(item));
        } else if (child->ClassName() == L"Static" || child->ClassName() == L"Button") {
            texts.push_back(child->GetWindowText());
        }
    }
    std::erase(texts, L"");
    return texts;
}
