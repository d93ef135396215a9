#pragma once
// A thin bar between two panes. Dragging it captures the mouse; on release the bar moves there
// and the parent gets WM_NOTIFY with SPLITTER_MOVED and the signed distance moved
// (SplitterNotify). The bar runs
// vertically when it is taller than wide (and moves left and right), else horizontally.
#include "platform/ui/Controls.h"

namespace ui {

class Splitter : public Control {
public:
    Splitter(Window& parent, int id, uint32_t style, const Rect& pixels);
    std::wstring ClassName() const override { return L"Static"; }
    bool IsVertical() const;
    // The bar's position (left or top, parent coordinates) is kept within the range.
    void SetRange(int low, int high);

protected:
    intptr_t WindowProc(unsigned msg, uintptr_t wParam, intptr_t lParam) override;
    // Drawn while dragging at the bar's would-be position; nothing by default.
    virtual void DrawTracker(int /*position*/) {}

private:
    int position() const;

    bool dragging_ = false;
    int pressAt_ = 0;   // parent coordinate of the press
    int startAt_ = 0;   // bar position at the press
    int low_ = 0;
    int high_ = 1 << 20;
};

} // namespace ui
