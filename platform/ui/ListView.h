#pragma once
// The list view: rows of cell texts with an item data value, an image, state bits and an icon
// position, shown as a report (columns) or as icons, the same rows in both views.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QIcon>
#include <QPixmap>

#include "platform/ui/Controls.h"

class QAbstractItemView;
class QStackedWidget;

namespace ui {

class ListModel;
class IconListView;
class ReportView;

inline constexpr unsigned LVIS_FOCUSED = 0x1;
inline constexpr unsigned LVIS_SELECTED = 0x2;
inline constexpr unsigned LVIS_CUT = 0x4;
inline constexpr unsigned LVIS_DROPHILITED = 0x8;

enum class ColumnAlign { Left, Right, Center };
enum class ListMode { Report, Icon };

class ListView : public Control {
public:
    ListView(Window& parent, int id, uint32_t style, const Rect& pixels);
    ~ListView() override;
    std::wstring ClassName() const override { return L"SysListView32"; }

    void SetMode(ListMode mode);
    ListMode GetMode() const { return mode_; }
    void SetMultiSelect(bool multi);
    // Small images in the report, normal (32 x 32) images as icons.
    void SetImageList(std::vector<QIcon> images);

    int InsertColumn(int column, const std::wstring& text, ColumnAlign align = ColumnAlign::Left, int width = 80);
    int GetColumnCount() const;
    std::wstring GetColumnText(int column) const;
    // The title alone changes: the rows and the selection stay.
    void SetColumnText(int column, const std::wstring& text);
    ColumnAlign GetColumnAlign(int column) const;
    void SetColumnAlign(int column, ColumnAlign align);
    int GetColumnWidth(int column) const;
    void SetColumnWidth(int column, int width);
    bool DeleteColumn(int column);

    // The index of the new row (the end when the position is out of range).
    int InsertItem(int row, const std::wstring& text, int image = -1);
    int GetItemCount() const;
    bool DeleteItem(int row);
    void DeleteAllItems();
    bool SetItemText(int row, int column, const std::wstring& text);
    std::wstring GetItemText(int row, int column) const;
    bool SetItemData(int row, intptr_t data);
    intptr_t GetItemData(int row) const;
    // The first row with the data, -1 when none.
    int FindItemByData(intptr_t data) const;
    bool SetItemImage(int row, int image);
    int GetItemImage(int row) const;
    // Colours as 0x00BBGGRR; a row without colours uses the view's.
    bool SetRowColors(int row, uint32_t textRgb, uint32_t backgroundRgb);

    // LVIS_* bits; selection and focus are the view's, cut and drop-highlight are kept per row.
    bool SetItemState(int row, unsigned state, unsigned mask);
    unsigned GetItemState(int row, unsigned mask) const;
    std::vector<int> GetSelectedRows() const;
    void EnsureVisible(int row);
    // The row under a point of the control's client area, -1 for none.
    int HitTest(Point at) const;

    // Icon view positions in client coordinates; a row without a set position gets the view's.
    bool SetItemPosition(int row, Point at);
    Point GetItemPosition(int row) const;

    // The picture of the rows as they show (icon view: the union of their places), for dragging;
    // the offset of its top-left corner in client coordinates comes back in origin.
    QPixmap CreateDragImage(const std::vector<int>& rows, Point& origin) const;

    // Orders the rows by the compare function over their item data (negative, 0, positive).
    using Compare = std::function<int(intptr_t left, intptr_t right)>;
    void SortItems(const Compare& compare);

    // Called by the views.
    void Notify(int code, int row, int column);

private:
    QAbstractItemView* current() const;

    std::unique_ptr<ListModel> model_;
    QStackedWidget* stack_;
    ReportView* report_;
    IconListView* icons_;
    ListMode mode_ = ListMode::Report;
};

} // namespace ui
