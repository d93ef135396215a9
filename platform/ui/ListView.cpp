/*
 * One table model holds the rows, columns and images, and two stacked Qt views, a report and an
 * icon list, show it through one shared selection model. The list's methods check their indexes,
 * change the model's vectors and then tell the views by a changed cell, an inserted or removed
 * row, or a full reset. A reset drops selection and focus, which is why SortItems saves and
 * restores them around it. Clicks, drags and moves of the current row travel the other way, from
 * the views through Notify to the parent. Selection and focus live in the selection model, the cut
 * and drop marks in the rows.
 */
#include "platform/ui/ListView.h"

#include <algorithm>
#include <numeric>

#include <QAbstractTableModel>
#include <QApplication>
#include <QHeaderView>
#include <QListView>
#include <QMouseEvent>
#include <QStackedWidget>
#include <QTreeView>

#include "platform/ui/Drawing.h"

namespace ui {


// ListView writes these vectors directly. The views learn of a write only through changed(),
// resetWith(), the row functions or an emitted signal, so a change that must show needs one of
// them.
class ListModel : public QAbstractTableModel {
public:
    struct Column {
        QString text;
        ColumnAlign align = ColumnAlign::Left;
    };
    struct Row {
        // May be shorter than the column count: cells are added when first set, and a missing one
        // reads as empty.
        QStringList texts;
        intptr_t data = 0;
        // Index into images; -1 or a number past the end shows no picture.
        int image = -1;
        unsigned marks = 0; // cut and drop-highlight
        // The two colours below count only while this is set.
        bool colored = false;
        QColor text;
        QColor background;
        // A negative x means that no position was set; readers test x alone.
        QPoint position{-1, -1};
    };

    std::vector<Column> columns;
    std::vector<Row> rows;
    std::vector<QIcon> images;

    int rowCount(const QModelIndex& parent = {}) const override
    {
        // A valid parent is a row, and rows have no children: this keeps the table flat for the
        // tree view.
        return parent.isValid() ? 0 : static_cast<int>(rows.size());
    }
    int columnCount(const QModelIndex& parent = {}) const override
    {
        // One column is reported even before any is inserted, so that rows still have a cell to
        // show and select.
        return parent.isValid() ? 0 : std::max(1, static_cast<int>(columns.size()));
    }
    QVariant data(const QModelIndex& index, int role) const override
    {
        // Only the row is checked here; the cases below check the column against the list they
        // read.
        if (!index.isValid() || index.row() >= rowCount())
            return {};
        const Row& row = rows[static_cast<size_t>(index.row())];
        const int column = index.column();
        switch (role) {
        case Qt::DisplayRole:
            return column < row.texts.size() ? row.texts[column] : QString();
        case Qt::DecorationRole:
            if (column == 0 && row.image >= 0 && row.image < static_cast<int>(images.size()))
                return images[static_cast<size_t>(row.image)];
            return {};
        case Qt::TextAlignmentRole: {
            if (column >= static_cast<int>(columns.size()))
                return {};
            const ColumnAlign align = columns[static_cast<size_t>(column)].align;
            // The flags go out as a plain int: a right-aligned column gives AlignVCenter |
            // AlignRight, 0x80 | 0x02 = 0x82.
            return QVariant::fromValue<int>(Qt::AlignVCenter | (align == ColumnAlign::Right    ? Qt::AlignRight
                                                                : align == ColumnAlign::Center ? Qt::AlignHCenter
                                                                                               : Qt::AlignLeft));
        }
        // An empty variant leaves the colour to the view's palette.
        case Qt::ForegroundRole: return row.colored ? QVariant(row.text) : QVariant();
        case Qt::BackgroundRole: return row.colored ? QVariant(row.background) : QVariant();
        case Qt::ToolTipRole: return column < row.texts.size() ? row.texts[column] : QString();
        default: return {};
        }
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation != Qt::Horizontal || section >= static_cast<int>(columns.size()))
            return {};
        if (role == Qt::DisplayRole)
            return columns[static_cast<size_t>(section)].text;
        return {};
    }
    // Column -1 stands for the whole row, from column 0 to the last reported one.
    void changed(int row, int column = -1)
    {
        const QModelIndex first = index(row, column < 0 ? 0 : column);
        const QModelIndex last = index(row, column < 0 ? columnCount() - 1 : column);
        emit dataChanged(first, last);
    }
    // The change must run between the two calls: the views then discard their indexes and read
    // everything again, and the selection and current row are cleared.
    void resetWith(const std::function<void()>& change)
    {
        beginResetModel();
        change();
        endResetModel();
    }
    // Needs 0 <= at <= row count. The announcement comes before the vector changes, so that Qt can
    // shift its selection and stored indexes by one.
    void insertRow(int at, Row row)
    {
        beginInsertRows({}, at, at);
        rows.insert(rows.begin() + at, std::move(row));
        endInsertRows();
    }
    void removeRow(int at)
    {
        // Qt moves the current row away during this call, so LVN_ITEMCHANGED can reach the parent
        // while the row is still in the vector.
        beginRemoveRows({}, at, at);
        rows.erase(rows.begin() + at);
        endRemoveRows();
    }
};

// A view that reports clicks anywhere, also on empty space.
template <typename Base>
class ClickReporting : public Base {
public:
    ClickReporting(ListView& owner, QWidget* parent) : Base(parent), owner_(owner) {}

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        // The base class goes first, so the selection already includes this press when the parent
        // hears of it.
        Base::mousePressEvent(event);
        const QModelIndex at = this->indexAt(event->position().toPoint());
        // Only a left press on an item can become a drag; a press on empty space cannot.
        pressed_ = event->button() == Qt::LeftButton && at.isValid();
        dragging_ = false;
        pressAt_ = event->position().toPoint();
        // Row and column are -1 on empty space. Every button except the right one is reported as
        // NM_CLICK.
        owner_.Notify(event->button() == Qt::RightButton ? NM_RCLICK : NM_CLICK, at.isValid() ? at.row() : -1,
                      at.isValid() ? at.column() : -1);
    }
    void mouseDoubleClickEvent(QMouseEvent* event) override
    {
        // Qt delivers the first press of a double click as an ordinary press, so the parent gets
        // NM_CLICK before NM_DBLCLK.
        Base::mouseDoubleClickEvent(event);
        const QModelIndex at = this->indexAt(event->position().toPoint());
        owner_.Notify(NM_DBLCLK, at.isValid() ? at.row() : -1, at.isValid() ? at.column() : -1);
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        pressed_ = false;
        Base::mouseReleaseEvent(event);
    }

    ListView& owner_;
    bool pressed_ = false;
    // Stays set until the next press, so one press begins at most one drag.
    bool dragging_ = false;
    // In viewport coordinates, like the positions of the mouse events it is compared with.
    QPoint pressAt_;
};

class ReportView : public ClickReporting<QTreeView> {
public:
    using ClickReporting::ClickReporting;
};

class IconListView : public ClickReporting<QListView> {
public:
    IconListView(ListView& owner, QWidget* parent, const ListModel& rows)
        : ClickReporting(owner, parent), rows_(rows)
    {
    }
    void place(int row, QPoint at) { setPositionForIndex(at, model()->index(row, 0)); }
    // The view's own layout places every icon; the positions the program set win.
    void doItemsLayout() override
    {
        QListView::doItemsLayout();
        for (size_t row = 0; row < rows_.rows.size(); ++row) {
            if (rows_.rows[row].position.x() >= 0)
                place(static_cast<int>(row), rows_.rows[row].position);
        }
    }
    QPoint contentPosition(int row) const
    {
        // visualRect is relative to the scrolled viewport; adding the offsets undoes the
        // scrolling. An icon seen at y 10 after scrolling by 150 is at 160 in the content.
        return visualRect(model()->index(row, 0)).topLeft() + QPoint(horizontalOffset(), verticalOffset());
    }

private:
    const ListModel& rows_;

protected:
    // Moving a pressed icon begins a drag that the parent carries out (capture, drop).
    void mouseMoveEvent(QMouseEvent* event) override
    {
        // The distance is |dx| + |dy|: with a start distance of 10, a move by (6, 4) is enough and
        // one by (5, 4) is not.
        if (pressed_ && !dragging_ &&
            (event->position().toPoint() - pressAt_).manhattanLength() >= QApplication::startDragDistance()) {
            dragging_ = true;
            // The dragged item is the one under the press, as the pointer may have left it by now.
            const QModelIndex at = indexAt(pressAt_);
            owner_.Notify(LVN_BEGINDRAG, at.isValid() ? at.row() : -1, 0);
            return;
        }
        // Once the parent has the drag, the view must not see the moves, or it would go on
        // selecting under the pointer.
        if (!dragging_)
            QListView::mouseMoveEvent(event);
    }
};

ListView::ListView(Window& parent, int id, uint32_t style, const Rect& pixels)
    : Control(id, style), model_(std::make_unique<ListModel>()), stack_(new QStackedWidget(parent.ClientWidget()))
{
    // Both views are children of the stack, which owns them; the list keeps plain pointers.
    report_ = new ReportView(*this, stack_);
    report_->setRootIsDecorated(false);
    // Lets the tree measure one row and use that height for all, which needs rows of equal height.
    report_->setUniformRowHeights(true);
    report_->setItemsExpandable(false);
    report_->setSelectionBehavior(QAbstractItemView::SelectRows);
    report_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    report_->setAllColumnsShowFocus(true);
    // setModel gives the view a new selection model, so sharing it and connecting to it must come
    // later.
    report_->setModel(model_.get());
    report_->header()->setSectionsMovable(true);
    // A stretched last column would ignore the width set for it.
    report_->header()->setStretchLastSection(false);
    QObject::connect(report_->header(), &QHeaderView::sectionClicked, report_,
                     [this](int column) { Notify(LVN_COLUMNCLICK, -1, column); });

    icons_ = new IconListView(*this, stack_, *model_);
    icons_->setViewMode(QListView::IconMode);
    icons_->setMovement(QListView::Static);
    icons_->setIconSize(QSize(32, 32));
    icons_->setGridSize(QSize(75, 75));
    icons_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    icons_->setModel(model_.get());
    icons_->setSelectionModel(report_->selectionModel()); // one selection for both views

    // This follows the current row, not the selection: selecting a row by LVIS_SELECTED alone
    // sends nothing.
    QObject::connect(report_->selectionModel(), &QItemSelectionModel::currentRowChanged, report_,
                     [this](const QModelIndex& now) { Notify(LVN_ITEMCHANGED, now.isValid() ? now.row() : -1, 0); });
    stack_->addWidget(report_);
    stack_->addWidget(icons_);
    // Several rows can be selected unless the style carries LVS_SINGLESEL.
    SetMultiSelect(!(style & LVS_SINGLESEL));
    Attach(stack_, true);
    Place(stack_, pixels);
}

ListView::~ListView()
{
    // The views go with the widget, after the model they show.
    if (Widget()) {
        // Detaching has to happen in this body, while model_ still exists; as a member it is
        // destroyed afterwards. Without a widget the view pointers are left alone.
        icons_->setModel(nullptr);
        report_->setModel(nullptr);
    }
}

QAbstractItemView* ListView::current() const
{
    // The cast gives both branches one pointer type, which the conditional needs.
    return mode_ == ListMode::Report ? static_cast<QAbstractItemView*>(report_) : icons_;
}

void ListView::Notify(int code, int row, int column)
{
    // The record lives only for this call, so a receiver must not keep a reference to it.
    ListNotify notify;
    notify.row = row;
    notify.column = column;
    NotifyParent(code, notify.header);
}

void ListView::SetMode(ListMode mode)
{
    mode_ = mode;
    // Only the visible page changes. Rows and selection carry over because both views share them.
    stack_->setCurrentWidget(current());
}

void ListView::SetMultiSelect(bool multi)
{
    const auto selection = multi ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection;
    // Both views are set, so a later change of mode keeps the same selection rule.
    report_->setSelectionMode(selection);
    icons_->setSelectionMode(selection);
}

void ListView::SetImageList(std::vector<QIcon> images)
{
    // Rows keep their image numbers, which now refer to the new list; the reset also clears the
    // selection.
    model_->resetWith([&] { model_->images = std::move(images); });
}

int ListView::InsertColumn(int column, const std::wstring& text, ColumnAlign align, int width)
{
    const int count = static_cast<int>(model_->columns.size());
    // An index out of range moves to the nearest end: with 2 columns, 7 becomes 2 and -1 becomes
    // 0.
    column = std::clamp(column, 0, count);
    model_->resetWith([&] {
        model_->columns.insert(model_->columns.begin() + column, {QString::fromStdWString(text), align});
        for (auto& row : model_->rows) {
            // Keeps cells under their own titles: inserting at 1 turns {a, b} into {a, "", b}. A
            // row too short to reach the column needs no cell.
            if (column <= row.texts.size())
                row.texts.insert(column, QString());
        }
    });
    // After the reset, because the header has no section for an added last column before it.
    report_->header()->resizeSection(column, width);
    return column;
}

int ListView::GetColumnCount() const
{
    return static_cast<int>(model_->columns.size());
}

std::wstring ListView::GetColumnText(int column) const
{
    return column >= 0 && column < GetColumnCount() ? model_->columns[static_cast<size_t>(column)].text.toStdWString()
                                                    : std::wstring();
}

void ListView::SetColumnText(int column, const std::wstring& text)
{
    if (column < 0 || column >= GetColumnCount())
        return;
    model_->columns[static_cast<size_t>(column)].text = QString::fromStdWString(text);
    emit model_->headerDataChanged(Qt::Horizontal, column, column);
}

ColumnAlign ListView::GetColumnAlign(int column) const
{
    return column >= 0 && column < GetColumnCount() ? model_->columns[static_cast<size_t>(column)].align
                                                    : ColumnAlign::Left;
}

void ListView::SetColumnAlign(int column, ColumnAlign align)
{
    // Each cell reads its alignment through data(), so the views have to read again; the reset
    // clears the selection too.
    if (column >= 0 && column < GetColumnCount())
        model_->resetWith([&] { model_->columns[static_cast<size_t>(column)].align = align; });
}

int ListView::GetColumnWidth(int column) const
{
    // Widths are kept by the header, not the model. They go by logical column, so a user dragging
    // columns about does not change which one is meant.
    return column >= 0 && column < GetColumnCount() ? report_->header()->sectionSize(column) : 0;
}

void ListView::SetColumnWidth(int column, int width)
{
    if (column >= 0 && column < GetColumnCount())
        report_->header()->resizeSection(column, std::max(0, width));
}

bool ListView::DeleteColumn(int column)
{
    if (column < 0 || column >= GetColumnCount())
        return false;
    model_->resetWith([&] {
        model_->columns.erase(model_->columns.begin() + column);
        for (auto& row : model_->rows) {
            // Deleting column 1 turns {a, b, c} into {a, c}; a row without that cell stays as it
            // is.
            if (column < row.texts.size())
                row.texts.removeAt(column);
        }
    });
    return true;
}

int ListView::InsertItem(int row, const std::wstring& text, int image)
{
    const int count = GetItemCount();
    // With 3 rows, both -1 and 9 append at 3.
    if (row < 0 || row > count)
        row = count;
    ListModel::Row entry;
    entry.texts.append(QString::fromStdWString(text));
    entry.image = image;
    model_->insertRow(row, std::move(entry));
    return row;
}

int ListView::GetItemCount() const
{
    return model_->rowCount();
}

bool ListView::DeleteItem(int row)
{
    if (row < 0 || row >= GetItemCount())
        return false;
    // The view moves the selection of a removed current row to its neighbour: the rows the user
    // chose stay the only ones chosen.
    std::vector<int> kept;
    // Taken before the removal but numbered for after it: with 1, 3 and 5 selected, deleting 3
    // keeps {1, 4}.
    for (const int selected : GetSelectedRows()) {
        if (selected != row)
            kept.push_back(selected > row ? selected - 1 : selected);
    }
    model_->removeRow(row);
    // Rebuilt only if Qt's own adjustment differs. The current row stays where Qt put it, since
    // just LVIS_SELECTED is passed. Both lists are ascending, so they compare directly.
    if (GetSelectedRows() != kept) {
        report_->selectionModel()->clearSelection();
        for (const int selected : kept)
            SetItemState(selected, LVIS_SELECTED, LVIS_SELECTED);
    }
    return true;
}

void ListView::DeleteAllItems()
{
    // Columns and images stay.
    model_->resetWith([&] { model_->rows.clear(); });
}

bool ListView::SetItemText(int row, int column, const std::wstring& text)
{
    // Column 0 is accepted even without columns, matching the one column the model then reports.
    if (row < 0 || row >= GetItemCount() || column < 0 || column >= std::max(1, GetColumnCount()))
        return false;
    QStringList& texts = model_->rows[static_cast<size_t>(row)].texts;
    // Pads with empty cells up to the column: {a} with column 3 grows to four cells before the
    // last is written.
    while (texts.size() <= column)
        texts.append(QString());
    texts[column] = QString::fromStdWString(text);
    model_->changed(row, column);
    return true;
}

std::wstring ListView::GetItemText(int row, int column) const
{
    if (row < 0 || row >= GetItemCount() || column < 0)
        return {};
    const QStringList& texts = model_->rows[static_cast<size_t>(row)].texts;
    // An unset cell and a bad index both give an empty text.
    return column < texts.size() ? texts[column].toStdWString() : std::wstring();
}

bool ListView::SetItemData(int row, intptr_t data)
{
    if (row < 0 || row >= GetItemCount())
        return false;
    // The views never show this value, so no change is announced.
    model_->rows[static_cast<size_t>(row)].data = data;
    return true;
}

intptr_t ListView::GetItemData(int row) const
{
    // 0 is also the data of a row that was never given any.
    return row >= 0 && row < GetItemCount() ? model_->rows[static_cast<size_t>(row)].data : 0;
}

int ListView::FindItemByData(intptr_t data) const
{
    const auto& rows = model_->rows;
    // A linear search; looking for 0 also finds rows whose data was never set.
    const auto found = std::find_if(rows.begin(), rows.end(), [data](const auto& row) { return row.data == data; });
    return found == rows.end() ? -1 : static_cast<int>(found - rows.begin());
}

bool ListView::SetItemImage(int row, int image)
{
    if (row < 0 || row >= GetItemCount())
        return false;
    // The number is not checked against the images, so it can be set before they are; data()
    // checks it when drawing.
    model_->rows[static_cast<size_t>(row)].image = image;
    model_->changed(row, 0);
    return true;
}

int ListView::GetItemImage(int row) const
{
    return row >= 0 && row < GetItemCount() ? model_->rows[static_cast<size_t>(row)].image : -1;
}

bool ListView::SetRowColors(int row, uint32_t textRgb, uint32_t backgroundRgb)
{
    if (row < 0 || row >= GetItemCount())
        return false;
    auto& entry = model_->rows[static_cast<size_t>(row)];
    entry.colored = true;
    entry.text = ToQColor(textRgb);
    entry.background = ToQColor(backgroundRgb);
    // The colours apply to every cell, so the whole row is announced.
    model_->changed(row);
    return true;
}

bool ListView::SetItemState(int row, unsigned state, unsigned mask)
{
    if (row < 0 || row >= GetItemCount())
        return false;
    auto& entry = model_->rows[static_cast<size_t>(row)];
    const unsigned marks = LVIS_CUT | LVIS_DROPHILITED;
    // Only bits in the mask change: a row marked cut (4), given state 8 and mask 12, ends with 8;
    // with mask 8 it would keep both, 12.
    entry.marks = (entry.marks & ~(mask & marks)) | (state & mask & marks);
    QItemSelectionModel* selection = report_->selectionModel();
    const QModelIndex index = model_->index(row, 0);
    // The Rows flag selects all cells of the row; isRowSelected and selectedRows count a row only
    // when it is wholly selected.
    if (mask & LVIS_SELECTED)
        selection->select(index, ((state & LVIS_SELECTED) ? QItemSelectionModel::Select : QItemSelectionModel::Deselect) |
                                     QItemSelectionModel::Rows);
    // Focus can be given but not taken away: a cleared bit does nothing. NoUpdate moves the
    // current row without touching the selection.
    if ((mask & LVIS_FOCUSED) && (state & LVIS_FOCUSED))
        selection->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
    return true;
}

unsigned ListView::GetItemState(int row, unsigned mask) const
{
    if (row < 0 || row >= GetItemCount())
        return 0;
    unsigned state = model_->rows[static_cast<size_t>(row)].marks;
    const QItemSelectionModel* selection = report_->selectionModel();
    if (selection->isRowSelected(row, {}))
        state |= LVIS_SELECTED;
    // Any cell of the row may be the current one, so only the row is compared.
    if (selection->currentIndex().isValid() && selection->currentIndex().row() == row)
        state |= LVIS_FOCUSED;
    return state & mask;
}

std::vector<int> ListView::GetSelectedRows() const
{
    std::vector<int> rows;
    for (const QModelIndex& index : report_->selectionModel()->selectedRows())
        rows.push_back(index.row());
    // Qt returns the rows in no promised order; DeleteItem relies on ascending ones.
    std::sort(rows.begin(), rows.end());
    return rows;
}

void ListView::EnsureVisible(int row)
{
    if (row >= 0 && row < GetItemCount())
        current()->scrollTo(model_->index(row, 0));
}

int ListView::HitTest(Point at) const
{
    QAbstractItemView* view = current();
    // The point is relative to the whole control, header and frame included. With 25 pixels of
    // them above the viewport, y 30 becomes 5.
    const QPoint inViewport = view->viewport()->mapFrom(stack_, QPoint(at.x, at.y));
    const QModelIndex index = view->indexAt(inViewport);
    return index.isValid() ? index.row() : -1;
}

bool ListView::SetItemPosition(int row, Point at)
{
    if (row < 0 || row >= GetItemCount())
        return false;
    model_->rows[static_cast<size_t>(row)].position = QPoint(at.x, at.y);
    icons_->place(row, QPoint(at.x, at.y));
    return true;
}

Point ListView::GetItemPosition(int row) const
{
    if (row < 0 || row >= GetItemCount())
        return {};
    const QPoint stored = model_->rows[static_cast<size_t>(row)].position;
    // A set position comes back as it was given. Otherwise the icon view's own place is used, even
    // while the report shows.
    if (stored.x() >= 0)
        return {stored.x(), stored.y()};
    const QPoint at = icons_->contentPosition(row);
    return {at.x(), at.y()};
}

QPixmap ListView::CreateDragImage(const std::vector<int>& rows, Point& origin) const
{
    QAbstractItemView* view = current();
    QRect area;
    for (const int row : rows) {
        // In the report this is the first column's cell. The union is one rectangle, so whatever
        // lies between two chosen rows is in the picture too.
        if (row >= 0 && row < GetItemCount())
            area |= view->visualRect(model_->index(row, 0));
    }
    // Rows scrolled out of sight add nothing. If nothing is left, the pixmap is null and origin
    // keeps its old value.
    area &= view->viewport()->rect();
    if (area.isEmpty())
        return {};
    const QPoint at = view->viewport()->mapTo(stack_, area.topLeft());
    origin = {at.x(), at.y()};
    return view->viewport()->grab(area);
}

void ListView::SortItems(const Compare& compare)
{
    // The rows move with their states: remember them by row, restore them by new position.
    const int count = GetItemCount();
    // Read before the reset, which clears both states. Data, marks, colours and position need no
    // saving: they move inside the row.
    std::vector<unsigned> states(static_cast<size_t>(count));
    for (int row = 0; row < count; ++row)
        states[static_cast<size_t>(row)] = GetItemState(row, LVIS_SELECTED | LVIS_FOCUSED);
    // order[new row] = old row. Data {30, 10, 20} sorted ascending gives {1, 2, 0}, so new row 0
    // takes its state from old row 1.
    std::vector<size_t> order(static_cast<size_t>(count));
    std::iota(order.begin(), order.end(), size_t{0});
    auto& rows = model_->rows;
    // Only indexes are sorted, so the rows stay whole while compare reads them. Equal rows keep
    // their order; compare must be consistent and must not change the list.
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return compare(rows[a].data, rows[b].data) < 0; });
    std::vector<ListModel::Row> sorted;
    sorted.reserve(rows.size());
    // The old rows are left hollow until the reset swaps the sorted ones in, so nothing may read
    // the model in between.
    for (const size_t from : order)
        sorted.push_back(std::move(rows[from]));
    model_->resetWith([&] { rows = std::move(sorted); });
    for (int row = 0; row < count; ++row) {
        const unsigned state = states[order[static_cast<size_t>(row)]];
        // As value and mask alike, it turns on what was on and clears nothing. Restoring focus can
        // send LVN_ITEMCHANGED.
        if (state)
            SetItemState(row, state, state);
    }
}

} // namespace ui
