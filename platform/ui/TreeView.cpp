/*
 * Wraps a one-column QTreeWidget as a control. A TreeItem is the Qt item itself, so it is valid
 * only until that item is deleted. Each change of the current item goes to the parent window as
 * TVN_SELCHANGED.
 */
#include "platform/ui/TreeView.h"

#include <QTreeWidget>

namespace ui {

namespace {
// Qt leaves the roles from UserRole upwards to programs, so the data value cannot collide with
// text or icon.
constexpr int kDataRole = Qt::UserRole + 1;
}

TreeView::TreeView(Window& parent, int id, uint32_t style, const Rect& pixels)
    : Control(id, style), tree_(new QTreeWidget(parent.ClientWidget()))
{
    tree_->setHeaderHidden(true);
    tree_->setColumnCount(1);
    tree_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    QObject::connect(tree_, &QTreeWidget::currentItemChanged, tree_, [this] {
        // A local header is enough: NotifyParent fills it in and returns only after the parent has
        // handled it.
        NotifyHeader header;
        NotifyParent(TVN_SELCHANGED, header);
    });
    Attach(tree_, true);
    Place(tree_, pixels);
}

void TreeView::SetImageList(std::vector<QIcon> images, int size)
{
    images_ = std::move(images);
    tree_->setIconSize(QSize(size, size));
}

TreeItem TreeView::InsertItem(const std::wstring& text, intptr_t data, int image, TreeItem parent)
{
    auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(tree_);
    item->setText(0, QString::fromStdWString(text));
    item->setData(0, kDataRole, QVariant::fromValue<qlonglong>(data));
    // An index outside the list, such as the default -1, leaves the item without an icon. The icon
    // is handed over at insertion, so SetImageList has to come first.
    if (image >= 0 && image < static_cast<int>(images_.size()))
        item->setIcon(0, images_[static_cast<size_t>(image)]);
    return item;
}

void TreeView::DeleteAllItems()
{
    tree_->clear();
}

bool TreeView::DeleteItem(TreeItem item)
{
    // Refuses null and items of another tree or of none.
    if (!item || item->treeWidget() != tree_)
        return false;
    delete item; // a tree item is owned by its tree; deleting it removes it
    return true;
}

std::vector<TreeItem> TreeView::GetRootItems() const
{
    std::vector<TreeItem> items;
    for (int i = 0; i < tree_->topLevelItemCount(); ++i)
        items.push_back(tree_->topLevelItem(i));
    return items;
}

std::wstring TreeView::GetItemText(TreeItem item) const
{
    return item ? item->text(0).toStdWString() : std::wstring();
}

void TreeView::SetItemText(TreeItem item, const std::wstring& text)
{
    if (item)
        item->setText(0, QString::fromStdWString(text));
}

intptr_t TreeView::GetItemData(TreeItem item) const
{
    return item ? static_cast<intptr_t>(item->data(0, kDataRole).toLongLong()) : 0;
}

void TreeView::SelectItem(TreeItem item)
{
    tree_->setCurrentItem(item);
}

TreeItem TreeView::GetSelectedItem() const
{
    return tree_->currentItem();
}

void TreeView::Expand(TreeItem item, bool expand)
{
    if (item)
        item->setExpanded(expand);
}

} // namespace ui
