#pragma once
// Menus as a model (items by position: id, text, sub-menu, enabled, checked), loaded from the
// menu templates. Qt menus are built from the model each time a menu bar is set or a popup
// opens, so texts changed by translation show at the next opening.
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Geometry.h"

class QMenu;
class QMenuBar;

namespace ui {

class Window;

class Menu {
public:
    struct Item {
        unsigned id = 0; // 0 with an empty text and no sub-menu is a separator
        std::wstring text;
        std::unique_ptr<Menu> popup;
        bool enabled = true;
        bool checked = false;
        bool IsSeparator() const { return id == 0 && text.empty() && !popup; }
    };

    Menu() = default;
    Menu(const Menu&) = delete;
    Menu& operator=(const Menu&) = delete;

    // The template menus/<id>.xml of the resource set; null when it is missing or broken.
    static std::unique_ptr<Menu> Load(int menuId);

    int GetItemCount() const { return static_cast<int>(items_.size()); }
    // By position; out-of-range positions give 0, "" or null and change nothing.
    unsigned GetItemId(int position) const;
    std::wstring GetItemText(int position) const;
    bool SetItemText(int position, const std::wstring& text);
    Menu* GetSubMenu(int position) const;

    void AppendItem(unsigned id, const std::wstring& text);
    void AppendSeparator();
    void InsertPopup(int position, const std::wstring& text, std::unique_ptr<Menu> popup);
    bool DeleteItemById(unsigned id); // searches sub-menus too
    bool DeletePosition(int position);

    // By command id, sub-menus included.
    bool EnableItem(unsigned id, bool enable);
    bool CheckItem(unsigned id, bool check);
    bool IsItemEnabled(unsigned id) const;
    bool IsItemChecked(unsigned id) const;
    const Item* FindItem(unsigned id) const;

    // Shows the menu at a screen position (the cursor when none) and waits for the choice:
    // the chosen command, 0 when the menu was dismissed. Before it opens (and before each
    // sub-menu opens) the owner receives WM_INITMENUPOPUP with the Menu* as wParam; the chosen
    // command also goes to the owner as WM_COMMAND unless returnOnly is set.
    unsigned TrackPopupMenu(Window& owner, const Point* at = nullptr, bool returnOnly = false);

    // The Qt menu bar for a window; commands go to the window as WM_COMMAND.
    QMenuBar* BuildMenuBar(Window& owner);

private:
    Item* find(unsigned id);
    void fill(QMenu& menu, Window& owner, unsigned* chosen);

    std::vector<Item> items_;
};

} // namespace ui
