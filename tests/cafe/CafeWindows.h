#pragma once
// The real windows of one X display, driven from outside as their user would (xdotool): a
// top-level window found by its title, the keyboard, and clicks on the controls of a dialog
// made from a template, each control found by its id in the template and placed by the
// window's own size. Every wait is bounded.
#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

// A dialog template's size and its controls' boxes, in the template's units.
class DialogLayout {
public:
    // The template file (resources/<program>/dialogs/<id>.xml); empty when it cannot be read.
    explicit DialogLayout(const std::string& file);

    struct Box {
        int x = 0;
        int y = 0;
        int width = 0;
        int height = 0;
    };
    [[nodiscard]] bool Valid() const { return width_ > 0 && height_ > 0; }
    [[nodiscard]] int Width() const { return width_; }
    [[nodiscard]] int Height() const { return height_; }
    [[nodiscard]] std::optional<Box> Control(int id) const;

private:
    int width_ = 0;
    int height_ = 0;
    std::map<int, Box> controls_;
};

// A menu bar template's popups, each with its mnemonic and its items' texts in order
// (separators left out, as the keyboard skips them).
class MenuLayout {
public:
    // The template file (resources/<program>/menus/<id>.xml); empty when it cannot be read.
    explicit MenuLayout(const std::string& file);

    struct Place {
        char mnemonic = 0; // the popup's letter, lower case
        int item = 0;      // from 0
    };
    // Where the item of the popup (its text without "&") is; nothing when either is missing.
    [[nodiscard]] std::optional<Place> Find(const std::string& popup, const std::string& item) const;
    // The first popup's mnemonic.
    [[nodiscard]] std::optional<char> FirstMnemonic() const;

private:
    struct Popup {
        std::string text;
        char mnemonic = 0;
        std::vector<std::string> items;
    };
    std::vector<Popup> popups_;
};

// The first popup of a menu template as it shows, row by row from the top: items, separators
// and sub-menus, each sub-menu with its own rows.
class PopupLayout {
public:
    // The template file (resources/<program>/menus/<id>.xml); empty when it cannot be read.
    explicit PopupLayout(const std::string& file);

    struct Row {
        std::string text; // without "&"
        bool separator = false;
        bool subMenu = false;
        std::vector<Row> rows; // a sub-menu's
    };
    [[nodiscard]] const std::vector<Row>& Rows() const { return rows_; }
    // A sub-menu that the program puts in at the row when the popup opens.
    void InsertSubMenu(int row, const std::string& text);

private:
    std::vector<Row> rows_;
};

// Where a dialog's template lands in a window: the pixel of the template's origin and the
// pixels per template unit (the window layer maps units by one factor per axis).
struct Placement {
    int x = 0;
    int y = 0;
    double unitWidth = 1;
    double unitHeight = 1;
};

// Where a list's first row lies: under the column headers of a list view, or at the top of a
// tree view.
enum class RowKind { UnderHeader, Top };

class CafeWindows {
public:
    explicit CafeWindows(std::string display) : display_(std::move(display)) {}

    // The first visible window whose whole title matches the pattern (an extended regular
    // expression), other than the windows given, waiting up to the time; its X window id.
    [[nodiscard]] std::optional<std::string> WaitForWindow(const std::string& title,
                                                           std::chrono::milliseconds limit,
                                                           const std::vector<std::string>& except = {}) const;
    // Waits up to the time until the window is no longer shown.
    [[nodiscard]] bool WaitClosed(const std::string& window, std::chrono::milliseconds limit) const;
    // The titles of the visible windows, for a failure's message.
    [[nodiscard]] std::vector<std::string> Titles() const;
    // Raises the window and gives it the keyboard, then types the text or presses the keys
    // ("Return", "ctrl+a").
    [[nodiscard]] bool Type(const std::string& window, const std::string& text) const;
    [[nodiscard]] bool Press(const std::string& window, const std::string& keys) const;

    // A top-level dialog made from the layout fills its window.
    [[nodiscard]] std::optional<Placement> PlaceDialog(const std::string& window,
                                                       const DialogLayout& layout) const;
    // The height of the window's menu bar: the first popup opens right below it (and is closed
    // again).
    [[nodiscard]] std::optional<int> MenuBarHeight(const std::string& window, const MenuLayout& menu) const;
    // Clicks the middle of the control (the button: 1 left, 3 right).
    [[nodiscard]] bool Click(const std::string& window, const Placement& place, const DialogLayout& layout,
                             int control, int button = 1) const;
    // Clicks the control, then types the text over its whole text.
    [[nodiscard]] bool TypeInto(const std::string& window, const Placement& place, const DialogLayout& layout,
                                int control, const std::string& text) const;
    // Clicks the first row of the list or tree control (the button: 1 left, 3 right).
    [[nodiscard]] bool ClickFirstRow(const std::string& window, const Placement& place,
                                     const DialogLayout& layout, int control, RowKind kind,
                                     int button = 1) const;
    // Clicks the row of the list control, from 0, its rows being of the height in pixels.
    [[nodiscard]] bool ClickRow(const std::string& window, const Placement& place, const DialogLayout& layout,
                                int control, RowKind kind, int row, int rowHeight, int button = 1) const;
    // Opens the popup of the window's menu bar with its mnemonic and chooses the item.
    [[nodiscard]] bool Choose(const std::string& window, const MenuLayout& menu, const std::string& popup,
                              const std::string& item) const;
    // Chooses the last item of the context menu that the right click opens.
    [[nodiscard]] bool ChooseLastAfter(const std::function<bool()>& rightClick) const;
    // Chooses the item of the popup menu that the right click opens, by its place in the layout:
    // the path names the sub-menus on the way and the item last ({"Shutdown", "Reboot"}).
    [[nodiscard]] bool ChooseAfter(const std::function<bool()>& rightClick, const PopupLayout& menu,
                                   const std::vector<std::string>& path) const;
    // Saves the window alone as a PNG file.
    [[nodiscard]] bool Save(const std::string& window, const std::string& file) const;

private:
    [[nodiscard]] std::optional<std::vector<std::string>> Run(std::vector<std::string> arguments) const;
    [[nodiscard]] bool Activate(const std::string& window) const;
    [[nodiscard]] std::vector<std::string> Visible() const;
    // The window's new popup, once shown.
    [[nodiscard]] std::optional<std::string> WaitForPopup(const std::vector<std::string>& before) const;
    // Raises the window and gives it the keyboard, then clicks; or clicks without that.
    [[nodiscard]] bool ClickAt(const std::string& window, int x, int y, int button) const;
    [[nodiscard]] bool ClickInside(const std::string& window, int x, int y, int button) const;
    // The window's size, or its place on the screen.
    [[nodiscard]] std::optional<std::pair<int, int>> Size(const std::string& window) const;
    [[nodiscard]] std::optional<std::pair<int, int>> ScreenPosition(const std::string& window) const;

    std::string display_;
};
