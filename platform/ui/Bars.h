#pragma once
// The toolbar (buttons with a command id, an image and a label under it; id 0 is a separator),
// the rebar that holds it, and the status bar with its panes.
#include <string>
#include <vector>

#include <QFont>
#include <QIcon>

#include "platform/ui/Controls.h"

class QHBoxLayout;
class QLabel;
class QToolButton;

namespace ui {

inline constexpr int TTN_GETDISPINFOW = -530;

// WM_NOTIFY TTN_GETDISPINFOW: the parent may put the tip of a toolbar button into text.
struct ToolTipNotify {
    NotifyHeader header; // id: the button's command id
    std::wstring text;
};

class ToolBar : public Control {
public:
    ToolBar(Window& parent, int id, const Rect& pixels);
    std::wstring ClassName() const override { return L"ToolbarWindow32"; }

    void SetImageLists(std::vector<QIcon> normal, std::vector<QIcon> disabled);
    void SetButtonSize(Size size);
    void AddButton(unsigned commandId, int image, const std::wstring& text);
    int GetButtonCount() const { return static_cast<int>(buttons_.size()); }
    bool EnableButton(unsigned commandId, bool enable);
    bool IsButtonEnabled(unsigned commandId) const;
    bool HideButton(unsigned commandId, bool hide);
    bool IsButtonHidden(unsigned commandId) const;
    bool SetButtonText(int index, const std::wstring& text);
    std::wstring GetButtonText(unsigned commandId) const;
    bool SetButtonWidth(int index, int width);
    // Clicks the button as the user would (disabled buttons do nothing).
    bool PressButton(unsigned commandId);

private:
    struct Entry {
        unsigned id;
        int image;
        QWidget* widget; // a QToolButton, or a spacer for separators
    };
    const Entry* find(unsigned commandId) const;
    // The window that gets the commands and tip requests: the parent, past a rebar.
    Window* commandTarget() const;
    void applyImage(const Entry& entry) const;

    QHBoxLayout* layout_;
    std::vector<Entry> buttons_;
    std::vector<QIcon> normal_;
    std::vector<QIcon> disabled_;
    Size buttonSize_{80, 55};
};

// A container band for a toolbar; the toolbar is its first child.
class ReBar : public Control {
public:
    ReBar(Window& parent, int id, const Rect& pixels);
    std::wstring ClassName() const override { return L"ReBarWindow32"; }
};

class StatusBar : public Control {
public:
    StatusBar(Window& parent, int id, const Rect& pixels);
    std::wstring ClassName() const override { return L"msctls_statusbar32"; }
    // The right edge of each pane; -1 stretches the pane to the bar's end.
    void SetParts(const std::vector<int>& rightEdges);
    int GetPartCount() const { return static_cast<int>(panes_.size()); }
    bool SetText(int pane, const std::wstring& text);
    std::wstring GetText(int pane) const;
    QFont Font() const;

private:
    QHBoxLayout* layout_;
    std::vector<QLabel*> panes_;
};

} // namespace ui
