#pragma once
// A grid of coloured cells (the week price table): each cell holds a number, a text and its
// colours; a rectangle of cells is selected by a click or a drag. When a left click or drag that
// began on a cell ends, the parent gets WM_NOTIFY NM_CLICK (ListNotify with the last cell).
#include <string>
#include <vector>

#include "platform/ui/Controls.h"

namespace ui {

class Grid : public Control {
public:
    struct Cell {
        int data = 0;
        std::wstring text;
        uint32_t textRgb = 0;
        uint32_t backgroundRgb = 0xE0FFFF; // RGB(255,255,224)
    };

    Grid(Window& parent, int id, uint32_t style, const Rect& pixels);
    std::wstring ClassName() const override { return L"Grid"; }

    void SetSize(int rows, int columns, int cellWidth, int cellHeight);
    int GetRowCount() const { return rows_; }
    int GetColumnCount() const { return columns_; }
    // Out-of-range cells are ignored (Get gives a default cell).
    void SetCell(int row, int column, const Cell& cell);
    Cell GetCell(int row, int column) const;
    // Row-major, top-left to bottom-right; empty when nothing is selected.
    std::vector<Point> GetSelectedCells() const; // x = column, y = row
    void ClearSelection();
    // The cell under a client point; false outside.
    bool CellAt(Point at, int& row, int& column) const;

protected:
    intptr_t WindowProc(unsigned msg, uintptr_t wParam, intptr_t lParam) override;

private:
    bool valid(int row, int column) const { return row >= 0 && row < rows_ && column >= 0 && column < columns_; }

    int rows_ = 0;
    int columns_ = 0;
    int cellWidth_ = 23;
    int cellHeight_ = 23;
    std::vector<Cell> cells_;
    bool selecting_ = false;
    Point anchor_{-1, -1};
    Point last_{-1, -1};
};

} // namespace ui
