/*
 * Drives the windows of one X display by running command-line tools, mostly xdotool, and reading
 * their output. The layout classes read dialog and menu resources from XML, which gives the
 * positions and order of controls and items that the screen tools cannot tell. PlaceDialog works
 * out the scale from dialog units to pixels, and the click methods use it to turn a control's box
 * into a point. Popup menus are recognised as windows that were not visible before, so the visible
 * windows must be listed before the action that opens one.
 */
#include "cafe/CafeWindows.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <thread>

#include <pugixml.hpp>

#include "cafe/CafeProcess.h"

namespace {

using namespace std::chrono_literals;

// Bounds one run of a tool. The waits below look at their own clock between runs, so a slow tool
// can carry them past their limit.
constexpr auto kToolWait = 20s;
constexpr auto kSearchStep = 200ms;
constexpr auto kPopupWait = 10s;
// The middle of a list's first row below its top, in the café's font: half a row, and the
// column headers above it in a list view; a few units in from its left.
constexpr int kHalfRow = 8;
// The 15 pixels above kHalfRow are the headers. Both heights are added as pixels after scaling,
// while kRowInset is in dialog units and is scaled with the box.
constexpr int kHeaderAndHalfRow = 23;
constexpr int kRowInset = 10;
// The middle of a popup menu's last item, above its bottom.
constexpr int kLastItemFromBottom = 12;
// A popup menu's separator, in the window layer's style; the items share the rest of its height.
constexpr int kMenuSeparator = 2;

// Takes out the first ampersand, so "&Open" becomes "Open" and a path can be written as the menu
// shows it.
std::string WithoutMnemonic(std::string text)
{
    if (const size_t mark = text.find('&'); mark != std::string::npos)
        text.erase(mark, 1);
    return text;
}

// Keeps the rows in document order, separators included, because RowMiddle adds up the heights
// above a row by its index. A nested popup becomes a row with its own rows, read by recursion;
// other elements are passed over.
std::vector<PopupLayout::Row> ReadRows(const pugi::xml_node& popup)
{
    std::vector<PopupLayout::Row> rows;
    for (const pugi::xml_node node : popup.children()) {
        const std::string kind = node.name();
        if (kind == "separator")
            rows.push_back({.separator = true});
        else if (kind == "item")
            rows.push_back({.text = WithoutMnemonic(node.attribute("text").as_string())});
        else if (kind == "popup")
            rows.push_back({.text = WithoutMnemonic(node.attribute("text").as_string()),
                            .subMenu = true,
                            .rows = ReadRows(node)});
    }
    return rows;
}

// The middle of the row, in pixels from the top of its popup of the height.
std::optional<int> RowMiddle(const std::vector<PopupLayout::Row>& rows, size_t row, int height)
{
    // An item, a separator and an item in a popup 42 pixels high leave 40 for two items, 20 each.
    // The last row then starts at 20 + 2 = 22 and its middle is 32. A separator or a row past the
    // end has no middle to click.
    const auto separators =
        std::count_if(rows.begin(), rows.end(), [](const PopupLayout::Row& r) { return r.separator; });
    const auto items = static_cast<long>(rows.size()) - separators;
    if (row >= rows.size() || rows[row].separator || items <= 0)
        return std::nullopt;
    const double item =
        static_cast<double>(height - separators * kMenuSeparator) / static_cast<double>(items);
    double top = 0;
    for (size_t above = 0; above < row; ++above)
        top += rows[above].separator ? kMenuSeparator : item;
    return static_cast<int>(top + item / 2);
}

} // namespace

// A file that cannot be loaded leaves the layout without controls, so lookups find nothing. A
// missing attribute reads as 0, and of two controls with the same id the later one stays.
DialogLayout::DialogLayout(const std::string& file)
{
    pugi::xml_document document;
    if (!document.load_file(file.c_str()))
        return;
    const pugi::xml_node dialog = document.child("dialog");
    width_ = dialog.attribute("width").as_int();
    height_ = dialog.attribute("height").as_int();
    for (const pugi::xml_node control : dialog.children("control"))
        controls_[control.attribute("id").as_int()] = {
            control.attribute("x").as_int(), control.attribute("y").as_int(),
            control.attribute("width").as_int(), control.attribute("height").as_int()};
}

std::optional<DialogLayout::Box> DialogLayout::Control(int id) const
{
    const auto found = controls_.find(id);
    if (found == controls_.end())
        return std::nullopt;
    return found->second;
}

MenuLayout::MenuLayout(const std::string& file)
{
    pugi::xml_document document;
    if (!document.load_file(file.c_str()))
        return;
    for (const pugi::xml_node node : document.child("menu").children("popup")) {
        Popup popup;
        popup.text = node.attribute("text").as_string();
        // For "&File" the mark is at 0; once it is erased, the letter at 0 is F, kept as f for the
        // Alt key. A mark at the very end has no letter after it and sets no mnemonic.
        if (const size_t mark = popup.text.find('&'); mark != std::string::npos) {
            popup.text.erase(mark, 1);
            if (mark < popup.text.size())
                popup.mnemonic =
                    static_cast<char>(std::tolower(static_cast<unsigned char>(popup.text[mark])));
        }
        // Item texts keep their ampersand, unlike the popup's text, so Find needs the item as the
        // resource writes it. Separators are left out because the Down key passes over them.
        for (const pugi::xml_node item : node.children("item"))
            popup.items.emplace_back(item.attribute("text").as_string());
        popups_.push_back(std::move(popup));
    }
}

// Popups without a mnemonic are skipped, since Choose opens them with Alt and that letter. The
// index found is the number of Down presses from the first item.
std::optional<MenuLayout::Place> MenuLayout::Find(const std::string& popup, const std::string& item) const
{
    for (const Popup& candidate : popups_) {
        if (candidate.text != popup || candidate.mnemonic == 0)
            continue;
        for (size_t index = 0; index < candidate.items.size(); ++index)
            if (candidate.items[index] == item)
                return Place{candidate.mnemonic, static_cast<int>(index)};
    }
    return std::nullopt;
}

std::optional<char> MenuLayout::FirstMnemonic() const
{
    if (popups_.empty() || popups_.front().mnemonic == 0)
        return std::nullopt;
    return popups_.front().mnemonic;
}

PopupLayout::PopupLayout(const std::string& file)
{
    pugi::xml_document document;
    // Takes the first popup below the menu as the context menu; its children become the top rows.
    if (document.load_file(file.c_str()))
        rows_ = ReadRows(document.child("menu").child("popup"));
}

// Adds a sub-menu that the resource lacks, so that the rows after it are measured in their real
// places. A row below 0 goes to the front and one past the end to the back. It has no rows of its
// own, so ChooseAfter finds nothing beneath it.
void PopupLayout::InsertSubMenu(int row, const std::string& text)
{
    const auto at =
        rows_.begin() + std::clamp<std::ptrdiff_t>(row, 0, static_cast<std::ptrdiff_t>(rows_.size()));
    rows_.insert(at, Row{.text = text, .subMenu = true});
}

// Runs xdotool in the test's own namespaces, with the display given through the environment. An
// empty list means success without output; no value means a failing exit code or a timeout.
std::optional<std::vector<std::string>> CafeWindows::Run(std::vector<std::string> arguments) const
{
    arguments.insert(arguments.begin(), "xdotool");
    return OutputInPlace({}, CafeCommand{std::move(arguments), {"DISPLAY=" + display_}, {}, true, -1},
                         kToolWait);
}

// The title is put into an anchored regular expression, so "Order" does not match "Order list",
// and special characters in it act as a pattern. Windows in except are passed over, which lets a
// caller wait for a second window with the title of one already open.
std::optional<std::string> CafeWindows::WaitForWindow(const std::string& title, std::chrono::milliseconds limit,
                                                      const std::vector<std::string>& except) const
{
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
        // No window found is an exit code of 1.
        for (const std::string& window :
             Run({"search", "--onlyvisible", "--name", "^(" + title + ")$"}).value_or(std::vector<std::string>{}))
            if (std::find(except.begin(), except.end(), window) == except.end())
                return window;
        if (std::chrono::steady_clock::now() >= end)
            return std::nullopt;
        std::this_thread::sleep_for(kSearchStep);
    }
}

std::vector<std::string> CafeWindows::Titles() const
{
    std::vector<std::string> titles;
    for (const std::string& window :
         Run({"search", "--onlyvisible", "--name", "."}).value_or(std::vector<std::string>{}))
        if (const auto name = Run({"getwindowname", window}); name && !name->empty())
            titles.push_back(name->front());
    return titles;
}

bool CafeWindows::Activate(const std::string& window) const
{
    // With --sync the tool waits until the window is active, so the keys sent next do not go to
    // the one before.
    return Run({"windowactivate", "--sync", window}).has_value();
}

bool CafeWindows::Type(const std::string& window, const std::string& text) const
{
    // The double dash ends the options, so text that starts with a dash is typed as it stands.
    return Activate(window) && Run({"type", "--delay", "20", "--", text}).has_value();
}

bool CafeWindows::Press(const std::string& window, const std::string& keys) const
{
    return Activate(window) && Run({"key", "--delay", "20", keys}).has_value();
}

std::vector<std::string> CafeWindows::Visible() const
{
    // A search without a match fails in xdotool; it becomes an empty list here, and WaitClosed
    // then sees its window as gone.
    return Run({"search", "--onlyvisible", "--name", ""}).value_or(std::vector<std::string>{});
}

bool CafeWindows::WaitClosed(const std::string& window, std::chrono::milliseconds limit) const
{
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
        const std::vector<std::string> shown = Visible();
        if (std::find(shown.begin(), shown.end(), window) == shown.end())
            return true;
        if (std::chrono::steady_clock::now() >= end)
            return false;
        std::this_thread::sleep_for(kSearchStep);
    }
}

std::optional<std::pair<int, int>> CafeWindows::Size(const std::string& window) const
{
    const auto geometry = Run({"getwindowgeometry", "--shell", window});
    std::optional<int> width;
    std::optional<int> height;
    for (const std::string& line : geometry.value_or(std::vector<std::string>{})) {
        // The --shell form prints one NAME=value per line; 6 and 7 are the lengths of the two
        // prefixes.
        if (line.starts_with("WIDTH="))
            width = std::atoi(line.c_str() + 6);
        else if (line.starts_with("HEIGHT="))
            height = std::atoi(line.c_str() + 7);
    }
    if (!width || !height)
        return std::nullopt;
    return std::pair{*width, *height};
}

std::optional<std::pair<int, int>> CafeWindows::ScreenPosition(const std::string& window) const
{
    // The window manager's frame makes xdotool's own position unreliable; the server's is not.
    const auto info = OutputInPlace(
        {}, CafeCommand{{"xwininfo", "-display", display_, "-id", window}, {}, {}, true, -1}, kToolWait);
    std::optional<int> x;
    std::optional<int> y;
    for (const std::string& line : info.value_or(std::vector<std::string>{})) {
        // The label is 22 characters long, and atoi skips the blanks before the number.
        if (const size_t at = line.find("Absolute upper-left X:"); at != std::string::npos)
            x = std::atoi(line.c_str() + at + 22);
        else if (const size_t at = line.find("Absolute upper-left Y:"); at != std::string::npos)
            y = std::atoi(line.c_str() + at + 22);
    }
    if (!x || !y)
        return std::nullopt;
    return std::pair{*x, *y};
}

// Gives the pixels per dialog unit for each direction: a layout 200 units wide shown 350 pixels
// wide has a scale of 1.75. The size is taken once, so a placement holds as long as the window
// keeps its size.
std::optional<Placement> CafeWindows::PlaceDialog(const std::string& window, const DialogLayout& layout) const
{
    const auto size = Size(window);
    if (!size || !layout.Valid())
        return std::nullopt;
    return Placement{0, 0, static_cast<double>(size->first) / layout.Width(),
                     static_cast<double>(size->second) / layout.Height()};
}

// Returns the first visible window that is not in before. A list taken after the popup opened
// would contain it, and the wait would run out.
std::optional<std::string> CafeWindows::WaitForPopup(const std::vector<std::string>& before) const
{
    const auto end = std::chrono::steady_clock::now() + kPopupWait;
    for (;;) {
        for (const std::string& window : Visible())
            if (std::find(before.begin(), before.end(), window) == before.end())
                return window;
        if (std::chrono::steady_clock::now() >= end)
            return std::nullopt;
        std::this_thread::sleep_for(kSearchStep);
    }
}

// Opens the first menu and takes the distance from the window's top to the popup's top as the
// bar's height: tops at 120 and 148 give 28.
std::optional<int> CafeWindows::MenuBarHeight(const std::string& window, const MenuLayout& menu) const
{
    const std::vector<std::string> before = Visible();
    if (!menu.FirstMnemonic() || !Press(window, std::string("alt+") + *menu.FirstMnemonic()))
        return std::nullopt;
    const std::optional<std::string> popup = WaitForPopup(before);
    const auto top = ScreenPosition(window);
    const auto below = popup ? ScreenPosition(*popup) : std::nullopt;
    // Escape comes first in the condition, so the menu is closed even when a position could not be
    // read.
    if (!Run({"key", "Escape"}) || !top || !below)
        return std::nullopt;
    return below->second - top->second;
}

bool CafeWindows::ClickAt(const std::string& window, int x, int y, int button) const
{
    return Activate(window) && ClickInside(window, x, y, button);
}

// The point is counted from the window's own corner. Without activation this also serves popups,
// which ClickAt does not.
bool CafeWindows::ClickInside(const std::string& window, int x, int y, int button) const
{
    return Run({"mousemove", "--window", window, std::to_string(x), std::to_string(y), "click",
                std::to_string(button)})
        .has_value();
}

bool CafeWindows::Click(const std::string& window, const Placement& place, const DialogLayout& layout,
                        int control, int button) const
{
    const std::optional<DialogLayout::Box> box = layout.Control(control);
    // The middle is found in dialog units and then scaled: a box at 10 with a width of 50 has its
    // middle at 35, which at 1.75 is pixel 61. A control missing from the layout fails without a
    // click.
    return box &&
           ClickAt(window, place.x + static_cast<int>((box->x + box->width / 2.0) * place.unitWidth),
                   place.y + static_cast<int>((box->y + box->height / 2.0) * place.unitHeight), button);
}

bool CafeWindows::TypeInto(const std::string& window, const Placement& place, const DialogLayout& layout,
                           int control, const std::string& text) const
{
    // The click gives the control the focus, and selecting all makes the typed text replace what
    // was there.
    return Click(window, place, layout, control) && Press(window, "ctrl+a") && Type(window, text);
}

bool CafeWindows::ClickFirstRow(const std::string& window, const Placement& place, const DialogLayout& layout,
                                int control, RowKind kind, int button) const
{
    // Row 0 adds no offset, so the row height does not matter and is passed as 0.
    return ClickRow(window, place, layout, control, kind, 0, 0, button);
}

bool CafeWindows::ClickRow(const std::string& window, const Placement& place, const DialogLayout& layout,
                           int control, RowKind kind, int row, int rowHeight, int button) const
{
    const std::optional<DialogLayout::Box> box = layout.Control(control);
    // The row height is in pixels. Row 2 of a list with headers and rows of 16 lies 23 + 32 = 55
    // pixels below the list's top.
    const int middle = (kind == RowKind::UnderHeader ? kHeaderAndHalfRow : kHalfRow) + row * rowHeight;
    return box && ClickAt(window, place.x + static_cast<int>((box->x + kRowInset) * place.unitWidth),
                          place.y + static_cast<int>(box->y * place.unitHeight) + middle, button);
}

// The callback must open the menu itself; the windows are listed before it runs so that the popup
// stands out as new. The last item is reached from the bottom edge, so no layout is needed.
bool CafeWindows::ChooseLastAfter(const std::function<bool()>& rightClick) const
{
    const std::vector<std::string> before = Visible();
    if (!rightClick())
        return false;
    const std::optional<std::string> popup = WaitForPopup(before);
    const auto size = popup ? Size(*popup) : std::nullopt;
    // A popup takes no activation: the window manager never gets it.
    return size && ClickInside(*popup, size->first / 2, size->second - kLastItemFromBottom, 1);
}

// Walks the path one popup at a time, clicking each name at a height worked out from the layout's
// rows and the popup's real size. In a path of two names the first must be a sub-menu and the
// second a plain item. On failure, popups already opened are left open.
bool CafeWindows::ChooseAfter(const std::function<bool()>& rightClick, const PopupLayout& menu,
                              const std::vector<std::string>& path) const
{
    std::vector<std::string> before = Visible();
    if (path.empty() || !rightClick())
        return false;
    const std::vector<PopupLayout::Row>* rows = &menu.Rows();
    for (size_t level = 0; level < path.size(); ++level) {
        const auto found = std::find_if(rows->begin(), rows->end(), [&](const PopupLayout::Row& row) {
            return !row.separator && row.text == path[level];
        });
        // Each name but the last is a sub-menu.
        if (found == rows->end() || found->subMenu != (level + 1 < path.size()))
            return false;
        const std::optional<std::string> popup = WaitForPopup(before);
        const auto size = popup ? Size(*popup) : std::nullopt;
        const std::optional<int> middle =
            size ? RowMiddle(*rows, static_cast<size_t>(found - rows->begin()), size->second) : std::nullopt;
        // Listed again before the click, with the current popup in it, so that the next round
        // finds just the sub-menu this click opens.
        before = Visible();
        // A popup takes no activation: the window manager never gets it.
        if (!middle || !ClickInside(*popup, size->first / 2, *middle, 1))
            return false;
        // The next name is looked up among this row's own rows, which belong to the caller's
        // layout and are not copied.
        rows = &found->rows;
    }
    return true;
}

bool CafeWindows::Choose(const std::string& window, const MenuLayout& menu, const std::string& popup,
                         const std::string& item) const
{
    const std::optional<MenuLayout::Place> place = menu.Find(popup, item);
    if (!place || !Press(window, std::string("alt+") + place->mnemonic))
        return false;
    // The popup opens on its first item.
    for (int step = 0; step < place->item; ++step)
        if (!Run({"key", "Down"}))
            return false;
    return Run({"key", "Return"}).has_value();
}

bool CafeWindows::Save(const std::string& window, const std::string& file) const
{
    // ImageMagick's import takes the picture and chooses its format from the file name's ending.
    return OutputInPlace(
               {}, CafeCommand{{"import", "-display", display_, "-window", window, file}, {}, {}, true, -1},
               kToolWait)
        .has_value();
}
