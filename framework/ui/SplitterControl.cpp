/*
 * Builds a thin splitter bar along one side of a given rectangle and resizes the areas next to it.
 * The orientation follows from the rectangle's shape.
 */
#include "framework/ui/SplitterControl.h"

namespace {

ui::Rect BarRect(const ui::Rect& rect)
{
    // A square counts as horizontal: 300 by 300 gives a bar 300 wide and 5 high, while 20 by 200
    // gives one 5 wide and 200 high.
    const bool vertical = rect.Width() < rect.Height();
    return vertical ? ui::Rect::FromSize(rect.left, rect.top, CSplitterControl::kThickness, rect.Height())
                    : ui::Rect::FromSize(rect.left, rect.top, rect.Width(), CSplitterControl::kThickness);
}

} // namespace

CSplitterControl::CSplitterControl(ui::Window& parent, const ui::Rect& rect)
    : ui::Splitter(parent, kControlId, ui::WS_CHILD | ui::WS_VISIBLE | ui::SS_NOTIFY, BarRect(rect))
{
    const ui::Rect bar = GetWindowRect();
    const int position = IsVertical() ? bar.left : bar.top;
    SetRange(position, position);
}

void CSplitterControl::MoveEdge(unsigned edge, ui::Window& window, int distance)
{
    ui::Rect rect = window.GetWindowRect();
    // Only the named edge moves, so the window changes size: a distance of 10 makes the area above
    // 10 taller and the one below 10 shorter.
    if (edge == EDGE_BOTTOM)
        rect.bottom += distance;
    else if (edge == EDGE_TOP)
        rect.top += distance;
    else
        return;
    window.MoveWindow(rect);
    window.Invalidate();
}
