/*
 * Recomputes the places of a dialog's controls from how far its client area has grown.
 * InitResizeLayout comes first, since it empties the list; AddResizeAnchor then records each
 * control, and ApplyResizeAnchors moves them on every resize and stores the new state as the base
 * for the next one.
 */
#include "framework/ui/ResizeAnchors.h"

namespace {

// One axis: the edges low and high of the control for the owner's edges grown from
// [beforeLow, beforeHigh] to [nowLow, nowHigh].
void AnchorAxis(int& low, int& high, int beforeLow, int beforeHigh, int nowLow, int nowHigh, bool keepLow,
                bool followHigh)
{
    const int growth = nowHigh - beforeHigh;
    if (keepLow && followHigh) {
        high += growth;
    } else if (followHigh) {
        low += growth;
        high += growth;
    } else if (!keepLow) {
        // Each half is rounded on its own so that single steps add up without drift: widths 100 to
        // 101 shift by 50 - 50 = 0, then 101 to 102 by 51 - 50 = 1, the same as 100 to 102 at
        // once.
        const int shift = (nowHigh - nowLow) / 2 - (beforeHigh - beforeLow) / 2;
        low += shift;
        high += shift;
    }
}

} // namespace

ui::Rect AnchoredRect(const ui::Rect& control, const ui::Rect& before, const ui::Rect& now, unsigned flags)
{
    ui::Rect rect = control;
    AnchorAxis(rect.left, rect.right, before.left, before.right, now.left, now.right, flags & ANCHOR_LEFT,
               flags & ANCHOR_RIGHT);
    AnchorAxis(rect.top, rect.bottom, before.top, before.bottom, now.top, now.bottom, flags & ANCHOR_TOP,
               flags & ANCHOR_BOTTOM);
    // Snapping comes after anchoring and overrides the edge it names.
    if (flags & SNAP_TOP)
        rect.top = now.top;
    if (flags & SNAP_LEFT)
        rect.left = now.left;
    if (flags & SNAP_RIGHT)
        rect.right = now.right;
    if (flags & SNAP_BOTTOM)
        rect.bottom = now.bottom;
    return rect;
}

void InitResizeLayout(ResizeLayoutInfo& layout, ui::Window& owner)
{
    layout.owner = owner.Handle();
    layout.client = owner.GetClientRect();
    layout.anchors.clear();
}

bool AddResizeAnchor(ResizeLayoutInfo& layout, ui::Window& control, unsigned flags)
{
    if (!control.IsWindow())
        return false;
    layout.anchors.push_back({control.Handle(), flags, control.GetWindowRect()});
    return true;
}

bool ApplyResizeAnchors(ResizeLayoutInfo& layout)
{
    ui::Window* owner = ui::FromHandle(layout.owner);
    if (!owner || !owner->IsWindow())
        return false;
    const ui::Rect now = owner->GetClientRect();
    for (ResizeAnchorInfo& anchor : layout.anchors) {
        // Computed from the stored rectangle, not the control's live one, and kept up to date even
        // when the control's window is no longer found.
        anchor.rect = AnchoredRect(anchor.rect, layout.client, now, anchor.flags);
        if (ui::Window* control = ui::FromHandle(anchor.control)) {
            control->MoveWindow(anchor.rect);
            control->Invalidate();
        }
    }
    layout.client = now;
    return true;
}
