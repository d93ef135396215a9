#pragma once
// The bar a dialog's user drags to share the space between two areas: vertical over a rectangle
// narrower than tall, 5 pixels thick at the rectangle's left or top edge, control id 1004. Its
// range starts as its own position (a drag moves nothing until the owner widens it).
#include "platform/ui/Splitter.h"

class CSplitterControl : public ui::Splitter {
public:
    static constexpr int kControlId = 1004;
    static constexpr int kThickness = 5;
    static constexpr unsigned EDGE_BOTTOM = 4;
    static constexpr unsigned EDGE_TOP = 8;

    CSplitterControl(ui::Window& parent, const ui::Rect& rect);

    // Moves a neighbour's edge by the distance the bar moved: its bottom (the area above the
    // bar) or its top (the area below), down or right for a positive distance, so that the two
    // areas never overlap. The neighbour is moved and repainted at once.
    static void MoveEdge(unsigned edge, ui::Window& window, int distance);
};
