/*
 * Keeps a table of cells in one row-major vector, paints it and lets the mouse select a rectangle
 * in it. The selection is just two corners, anchor_ where the press began and last_ where the drag
 * is now, with -1 for none. A press on a cell sets both and captures the mouse, moves shift last_,
 * and the release reports last_ to the parent.
 */
#include "platform/ui/Grid.h"

#include <algorithm>

#include <QPainter>
#include <QWidget>

#include "platform/ui/Drawing.h"

namespace ui {


Grid::Grid(Window& parent, int id, uint32_t style, const Rect& pixels) : Control(id, style)
{
    auto* surface = new QWidget(parent.ClientWidget());
    Attach(surface, true);
    Place(surface, pixels);
}

void Grid::SetSize(int rows, int columns, int cellWidth, int cellHeight)
{
    rows_ = std::max(0, rows);
    columns_ = std::max(0, columns);
    // At least 1 pixel, because CellAt and the drag code divide by the cell size.
    cellWidth_ = std::max(1, cellWidth);
    cellHeight_ = std::max(1, cellHeight);
    cells_.assign(static_cast<size_t>(rows_ * columns_), Cell{});
    ClearSelection();
}

void Grid::SetCell(int row, int column, const Cell& cell)
{
    if (!valid(row, column))
        return;
    cells_[static_cast<size_t>(row * columns_ + column)] = cell;
    if (QWidget* widget = Widget())
        widget->update(column * cellWidth_, row * cellHeight_, cellWidth_, cellHeight_);
}

Grid::Cell Grid::GetCell(int row, int column) const
{
    return valid(row, column) ? cells_[static_cast<size_t>(row * columns_ + column)] : Cell{};
}

std::vector<Point> Grid::GetSelectedCells() const
{
    std::vector<Point> selected;
    if (anchor_.x < 0 || last_.x < 0)
        return selected;
    // The drag may run in any direction, so the corners are sorted first: anchor (3, 1) and last
    // (1, 2) give columns 1 to 3 of rows 1 and 2, six cells.
    for (int row = std::min(anchor_.y, last_.y); row <= std::max(anchor_.y, last_.y); ++row) {
        for (int column = std::min(anchor_.x, last_.x); column <= std::max(anchor_.x, last_.x); ++column)
            selected.push_back({column, row});
    }
    return selected;
}

void Grid::ClearSelection()
{
    anchor_ = last_ = {-1, -1};
    Invalidate();
}

bool Grid::CellAt(Point at, int& row, int& column) const
{
    // Tested before dividing, since integer division rounds towards zero: x = -5 with 23-pixel
    // cells would otherwise count as column 0.
    if (at.x < 0 || at.y < 0)
        return false;
    row = at.y / cellHeight_;
    column = at.x / cellWidth_;
    return valid(row, column);
}

intptr_t Grid::WindowProc(unsigned msg, uintptr_t wParam, intptr_t lParam)
{
    const Point at{PointX(lParam), PointY(lParam)};
    int row = 0;
    int column = 0;
    switch (msg) {
    case WM_PAINT: {
        auto& painter = *reinterpret_cast<QPainter*>(wParam);
        const QColor line(192, 192, 192);
        for (int r = 0; r < rows_; ++r) {
            for (int c = 0; c < columns_; ++c) {
                const Cell& cell = cells_[static_cast<size_t>(r * columns_ + c)];
                const QRect box(c * cellWidth_, r * cellHeight_, cellWidth_, cellHeight_);
                painter.fillRect(box, ToQColor(cell.backgroundRgb));
                painter.setPen(line);
                // A one-pixel outline reaches one pixel past the rectangle's width and height, so
                // it is shrunk to stay inside the cell.
                painter.drawRect(box.adjusted(0, 0, -1, -1));
                if (!cell.text.empty()) {
                    painter.setPen(ToQColor(cell.textRgb));
                    painter.drawText(box, Qt::AlignCenter, QString::fromStdWString(cell.text));
                }
            }
        }
        const auto selected = GetSelectedCells();
        if (!selected.empty()) {
            // The list is row-major, so its first and last elements are the top-left and
            // bottom-right corners of the selection.
            const Point first = selected.front();
            const Point last = selected.back();
            painter.setPen(QPen(Qt::black, 2));
            painter.drawRect(first.x * cellWidth_ + 1, first.y * cellHeight_ + 1,
                             (last.x - first.x + 1) * cellWidth_ - 2, (last.y - first.y + 1) * cellHeight_ - 2);
        }
        return 0;
    }
    case WM_LBUTTONDOWN:
        if (!CellAt(at, row, column))
            return 0;
        selecting_ = true;
        anchor_ = last_ = {column, row};
        SetCapture();
        Invalidate();
        return 0;
    case WM_MOUSEMOVE:
        if (selecting_) {
            // A drag past the right or bottom edge sticks to the last cell: x = 300 over ten
            // 23-pixel columns gives 13, clamped to 9. The inner max keeps the clamp range valid
            // for an empty grid. Points left of or above the grid leave the selection as it was.
            row = std::clamp(at.y / cellHeight_, 0, std::max(0, rows_ - 1));
            column = std::clamp(at.x / cellWidth_, 0, std::max(0, columns_ - 1));
            if (at.x >= 0 && at.y >= 0 && Point{column, row} != last_) {
                last_ = {column, row};
                Invalidate();
            }
        }
        return 0;
    case WM_LBUTTONUP: {
        if (!selecting_)
            return 0;
        selecting_ = false;
        ReleaseCapture();
        ListNotify notify;
        // The cell reported is where the drag last stood, not the release point, which may lie
        // outside the grid.
        notify.row = last_.y;
        notify.column = last_.x;
        NotifyParent(NM_CLICK, notify.header);
        return 0;
    }
    default: return Control::WindowProc(msg, wParam, lParam);
    }
}

} // namespace ui
