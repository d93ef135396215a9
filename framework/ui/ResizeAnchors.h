#pragma once
// Resize anchors: child controls that keep their place when their dialog is resized. A control
// keeps its top or left edge (ANCHOR_TOP, ANCHOR_LEFT), moves with the client area's bottom or
// right edge (ANCHOR_BOTTOM, ANCHOR_RIGHT), stretches with both, stays centred with neither,
// and may have an edge set to the client area's edge (SNAP_*).
#include <vector>

#include "platform/ui/Geometry.h"
#include "platform/ui/Window.h"

inline constexpr unsigned ANCHOR_TOP = 0x1;
inline constexpr unsigned ANCHOR_LEFT = 0x2;
inline constexpr unsigned ANCHOR_RIGHT = 0x4;
inline constexpr unsigned ANCHOR_BOTTOM = 0x8;
inline constexpr unsigned SNAP_TOP = 0x100;
inline constexpr unsigned SNAP_LEFT = 0x200;
inline constexpr unsigned SNAP_RIGHT = 0x400;
inline constexpr unsigned SNAP_BOTTOM = 0x800;

struct ResizeAnchorInfo {
    ui::WindowHandle control = 0;
    unsigned flags = 0;
    ui::Rect rect; // in the owner's client coordinates, as at the last layout
};

struct ResizeLayoutInfo {
    ui::WindowHandle owner = 0;
    ui::Rect client; // the owner's client rectangle at the last layout
    std::vector<ResizeAnchorInfo> anchors;
};

// The control's rectangle for the owner's client rectangle grown from before to now.
ui::Rect AnchoredRect(const ui::Rect& control, const ui::Rect& before, const ui::Rect& now, unsigned flags);

// Remembers the owner and its client rectangle (the layout's start).
void InitResizeLayout(ResizeLayoutInfo& layout, ui::Window& owner);
// False when the control is no window.
bool AddResizeAnchor(ResizeLayoutInfo& layout, ui::Window& control, unsigned flags);
// Moves every anchored control for the owner's client rectangle now; false without an owner.
bool ApplyResizeAnchors(ResizeLayoutInfo& layout);
