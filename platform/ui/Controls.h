#pragma once
// The common controls. Each reports the class name that code walking a dialog tests, and tells
// its parent about user actions with WM_COMMAND or WM_NOTIFY.
#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include <QImage>

#include "platform/ui/Template.h"
#include "platform/ui/Window.h"

class QAbstractButton;
class QButtonGroup;
class QComboBox;
class QDateTimeEdit;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QTabBar;

namespace ui {

// A child window placed on its parent's client area.
class Control : public Window {
public:
    Control(int id, uint32_t style);

protected:
    // Places the widget, applies the style and shows it unless hidden.
    void Place(QWidget* widget, const Rect& pixels);
};

class Static : public Control {
public:
    Static(Window& parent, int id, uint32_t style, const std::wstring& text, const Rect& pixels);
    std::wstring ClassName() const override { return L"Static"; }
    std::wstring GetWindowText() const override { return text_; }
    void SetWindowText(const std::wstring& text) override;
    // A picture instead of text, stretched to the control.
    void SetImage(const QImage& image);
    // A solid background (with the text on it).
    void SetColors(uint32_t textRgb, uint32_t backgroundRgb);

protected:
    void ApplyStyle() override;
    intptr_t WindowProc(unsigned msg, uintptr_t wParam, intptr_t lParam) override;

private:
    QLabel* label_;
    std::wstring text_;
};

enum class ButtonKind { Push, Check, Radio, Group };

class Button : public Control {
public:
    Button(Window& parent, int id, uint32_t style, ButtonKind kind, const std::wstring& text,
           const Rect& pixels);
    std::wstring ClassName() const override { return L"Button"; }
    std::wstring GetWindowText() const override;
    void SetWindowText(const std::wstring& text) override;
    ButtonKind Kind() const { return kind_; }
    bool GetCheck() const;
    void SetCheck(bool checked);
    // Radio buttons of one group exclude each other.
    void JoinGroup(QButtonGroup& group);

private:
    ButtonKind kind_;
    QWidget* button_;
};

class Edit : public Control {
public:
    Edit(Window& parent, int id, uint32_t style, const std::wstring& text, const Rect& pixels);
    std::wstring ClassName() const override { return L"Edit"; }
    std::wstring GetWindowText() const override;
    void SetWindowText(const std::wstring& text) override;
    void SetReadOnly(bool readOnly);
    void SetLimitText(int characters);
    // Multi-line: appends at the end and scrolls there.
    void AppendText(const std::wstring& text);
    int GetTextLength() const;

private:
    QLineEdit* line_ = nullptr;
    QPlainTextEdit* multi_ = nullptr;
    int limit_ = 0;
};

class ComboBox : public Control {
public:
    ComboBox(Window& parent, int id, uint32_t style, const Rect& pixels);
    std::wstring ClassName() const override { return L"ComboBox"; }
    std::wstring GetWindowText() const override;
    void SetWindowText(const std::wstring& text) override;

    void ResetContent();
    // The index of the new item (kept in order when the box is sorted).
    int AddString(const std::wstring& text);
    int GetCount() const;
    int GetCurSel() const;
    void SetCurSel(int index);
    std::wstring GetLBText(int index) const;
    // The first item that begins with the text, case ignored, after the start index; selects it.
    int SelectString(int startAfter, const std::wstring& text);
    int FindStringExact(int startAfter, const std::wstring& text) const;
    void SetItemData(int index, intptr_t data);
    intptr_t GetItemData(int index) const;

protected:
    intptr_t WindowProc(unsigned msg, uintptr_t wParam, intptr_t lParam) override;

private:
    QComboBox* combo_;
};

class ProgressBar : public Control {
public:
    ProgressBar(Window& parent, int id, uint32_t style, const Rect& pixels);
    std::wstring ClassName() const override { return L"msctls_progress32"; }
    void SetRange(int low, int high);
    void SetPos(int position);
    int GetPos() const;
    // A text over the bar (none when empty) and the bar's colour (0x00BBGGRR).
    void SetText(const std::wstring& text);
    std::wstring GetText() const;
    void SetBarColor(std::uint32_t rgb);

private:
    QProgressBar* bar_;
};

class IpAddress : public Control {
public:
    IpAddress(Window& parent, int id, uint32_t style, const Rect& pixels);
    std::wstring ClassName() const override { return L"SysIPAddress32"; }
    std::wstring GetWindowText() const override;
    void SetWindowText(const std::wstring& text) override;
    // Host order (a.b.c.d is a << 24 | ...); false when a field is missing or over 255.
    bool GetAddress(uint32_t& address) const;
    void SetAddress(uint32_t address);

private:
    QLineEdit* edit_;
};

class DateTimePicker : public Control {
public:
    // Style bit 0x9 shows the time ("HH:mm"), otherwise the date ("yyyy-MM-dd"); 0x2 adds a
    // check box for "no date".
    static constexpr uint32_t DTS_TIMEFORMAT = 0x9;
    static constexpr uint32_t DTS_SHOWNONE = 0x2;
    DateTimePicker(Window& parent, int id, uint32_t style, const Rect& pixels);
    std::wstring ClassName() const override { return L"SysDateTimePick32"; }
    // Local time; false (and the time shown) when "no date" is chosen.
    bool GetTime(std::time_t& local) const;
    // Checks the box of a picker with "no date".
    void SetTime(std::time_t local);
    void SetNone();
    void SetRange(std::time_t earliest, std::time_t latest);
    void SetFormat(const std::wstring& format);

private:
    QDateTimeEdit* edit_;
    QAbstractButton* none_ = nullptr;
};

class TabControl : public Control {
public:
    TabControl(Window& parent, int id, uint32_t style, const Rect& pixels);
    std::wstring ClassName() const override { return L"SysTabControl32"; }
    int InsertItem(int position, const std::wstring& text);
    int GetItemCount() const;
    std::wstring GetItemText(int index) const;
    void SetItemText(int index, const std::wstring& text);
    int GetCurSel() const;
    // Programmatic selection sends no TCN_SELCHANGE.
    void SetCurSel(int index);
    void DeleteAllItems();

private:
    QTabBar* tabs_;
    bool quiet_ = false;
};

// Tips for the controls of a window: whole texts, multi-line up to the maximum width.
class ToolTip {
public:
    void Create(Window& owner) { owner_ = owner.Handle(); }
    void Activate(bool active) { active_ = active; }
    void SetMaxTipWidth(int pixels) { maxWidth_ = pixels; }
    void AddTool(Window& control, const std::wstring& text);
    bool IsCreated() const { return owner_ != 0; }

private:
    WindowHandle owner_ = 0;
    bool active_ = true;
    int maxWidth_ = 0;
};

// Builds the control a template line describes on a parent (the dialog), or null for an
// unknown kind.
std::unique_ptr<Window> CreateControl(Window& parent, const ControlTemplate& control, const Rect& pixels);

} // namespace ui
