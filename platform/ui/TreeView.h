#pragma once
// The tree view: items with a text, an item data value and an image. The selection-changed
// notification comes for programmatic selection too.
#include <string>
#include <vector>

#include <QIcon>

#include "platform/ui/Controls.h"

class QTreeWidget;
class QTreeWidgetItem;

namespace ui {

using TreeItem = QTreeWidgetItem*; // null is the root

class TreeView : public Control {
public:
    TreeView(Window& parent, int id, uint32_t style, const Rect& pixels);
    std::wstring ClassName() const override { return L"SysTreeView32"; }

    void SetImageList(std::vector<QIcon> images, int size = 32);
    TreeItem InsertItem(const std::wstring& text, intptr_t data = 0, int image = -1, TreeItem parent = nullptr);
    void DeleteAllItems();
    bool DeleteItem(TreeItem item);
    std::vector<TreeItem> GetRootItems() const;
    std::wstring GetItemText(TreeItem item) const;
    void SetItemText(TreeItem item, const std::wstring& text);
    intptr_t GetItemData(TreeItem item) const;
    void SelectItem(TreeItem item);
    TreeItem GetSelectedItem() const;
    void Expand(TreeItem item, bool expand);

private:
    QTreeWidget* tree_;
    std::vector<QIcon> images_;
};

} // namespace ui
