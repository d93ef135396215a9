/*
 * Turns mouse messages on a thin bar into one move at the end of a drag. The press stores the
 * starting place, moves only draw the tracker, and the release moves the bar and then tells the
 * parent the distance.
 */
#include "platform/ui/Splitter.h"

#include <algorithm>

#include <QCursor>
#include <QWidget>

namespace ui {

Splitter::Splitter(Window& parent, int id, uint32_t style, const Rect& pixels) : Control(id, style)
{
    auto* bar = new QWidget(parent.ClientWidget());
    Attach(bar, true);
    Place(bar, pixels);
    // The direction comes from the bar's rectangle, so the cursor is chosen after Place.
    bar->setCursor(IsVertical() ? Qt::SizeHorCursor : Qt::SizeVerCursor);
    bar->setMouseTracking(true);
}

bool Splitter::IsVertical() const
{
    const Rect rect = GetWindowRect();
    return rect.Height() > rect.Width();
}

void Splitter::SetRange(int low, int high)
{
    low_ = low;
    // std::clamp needs low not above high, so a reversed range shrinks to low.
    high_ = std::max(low, high);
}

int Splitter::position() const
{
    const Rect rect = GetWindowRect();
    return IsVertical() ? rect.left : rect.top;
}

intptr_t Splitter::WindowProc(unsigned msg, uintptr_t wParam, intptr_t lParam)
{
    const int along = IsVertical() ? PointX(lParam) : PointY(lParam);
    switch (msg) {
    case WM_LBUTTONDOWN:
        dragging_ = true;
        startAt_ = position();
        pressAt_ = startAt_ + along;
        SetCapture();
        return 0;
    case WM_MOUSEMOVE:
        // Mouse coordinates are relative to the bar, so position() is added: a bar at 200 pressed
        // at 3 stores 203, and the mouse at 43 gives 200 + (200 + 43 - 203) = 240.
        if (dragging_)
            DrawTracker(std::clamp(startAt_ + (position() + along - pressAt_), low_, high_));
        return 0;
    case WM_LBUTTONUP: {
        if (!dragging_)
            return 0;
        dragging_ = false;
        ReleaseCapture();
        const int target = std::clamp(startAt_ + (position() + along - pressAt_), low_, high_);
        SplitterNotify notify;
        notify.delta = target - startAt_;
        if (notify.delta != 0) {
            Rect bar = GetWindowRect();
            (IsVertical() ? bar.left : bar.top) += notify.delta;
            (IsVertical() ? bar.right : bar.bottom) += notify.delta;
            MoveWindow(bar);
            NotifyParent(SPLITTER_MOVED, notify.header);
        }
        return 0;
    }
    default: return Control::WindowProc(msg, wParam, lParam);
    }
}

} // namespace ui
