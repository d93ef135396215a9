/*
 * A menu is a tree of items, loaded from an XML resource or built by calls, and becomes Qt menus
 * only when it is shown. Each opening of a popup runs fill, which lets the owner update the items
 * by WM_INITMENUPOPUP and then makes actions from them. A choice either lands in a variable of
 * TrackPopupMenu or is posted to the owner as WM_COMMAND. Qt's menus keep pointers into the tree,
 * so it must outlive them. Searches by id go through the whole tree, and 0 never matches.
 */
#include "platform/ui/Menu.h"

#include <filesystem>

#include <QAction>
#include <QCursor>
#include <QMenu>
#include <QMenuBar>

#include <pugixml.hpp>

#include "platform/ui/Resources.h"
#include "platform/ui/Window.h"

namespace ui {

namespace {

// Prepared choices for TrackPopupMenu, shared by the whole process and used up in the order they
// were added.
std::vector<unsigned>& nextPopupChoices()
{
    static std::vector<unsigned> choices;
    return choices;
}

void loadItems(Menu& menu, const pugi::xml_node& node, int depth)
{
    for (const pugi::xml_node child : node.children()) {
        const std::string name = child.name();
        const std::wstring text = QString::fromUtf8(child.attribute("text").value()).toStdWString();
        if (name == "item") {
            menu.AppendItem(child.attribute("id").as_uint(), text);
            if (child.attribute("disabled").as_bool())
                menu.EnableItem(child.attribute("id").as_uint(), false);
        } else if (name == "separator") {
            menu.AppendSeparator();
        } else if (name == "popup" && depth < 8) {
            // Popups found at depths 0 to 7 are loaded, eight nested levels; a deeper one is
            // skipped with all its contents. Elements of other names are ignored.
            auto popup = std::make_unique<Menu>();
            loadItems(*popup, child, depth + 1);
            menu.InsertPopup(menu.GetItemCount(), text, std::move(popup));
        }
    }
}

} // namespace

namespace seam {
void ChooseNextPopupCommand(unsigned command)
{
    nextPopupChoices().push_back(command);
}
} // namespace seam

std::unique_ptr<Menu> Menu::Load(int menuId)
{
    pugi::xml_document doc;
    const std::filesystem::path path(ResourcePath(L"menus", menuId, L"xml"));
    // A file that is missing or does not parse gives null, as does one without a menu root.
    if (!doc.load_file(path.c_str()))
        return nullptr;
    const pugi::xml_node root = doc.child("menu");
    if (!root)
        return nullptr;
    auto menu = std::make_unique<Menu>();
    loadItems(*menu, root, 0);
    return menu;
}

unsigned Menu::GetItemId(int position) const
{
    return position >= 0 && position < GetItemCount() ? items_[static_cast<size_t>(position)].id : 0;
}

std::wstring Menu::GetItemText(int position) const
{
    return position >= 0 && position < GetItemCount() ? items_[static_cast<size_t>(position)].text : std::wstring();
}

bool Menu::SetItemText(int position, const std::wstring& text)
{
    if (position < 0 || position >= GetItemCount())
        return false;
    items_[static_cast<size_t>(position)].text = text;
    return true;
}

Menu* Menu::GetSubMenu(int position) const
{
    return position >= 0 && position < GetItemCount() ? items_[static_cast<size_t>(position)].popup.get() : nullptr;
}

void Menu::AppendItem(unsigned id, const std::wstring& text)
{
    Item item;
    item.id = id;
    item.text = text;
    items_.push_back(std::move(item));
}

void Menu::AppendSeparator()
{
    items_.push_back(Item{});
}

void Menu::InsertPopup(int position, const std::wstring& text, std::unique_ptr<Menu> popup)
{
    Item item;
    item.text = text;
    item.popup = std::move(popup);
    // With 4 items, position 10 becomes 4, the end. The popup now belongs to this menu.
    position = std::clamp(position, 0, GetItemCount());
    items_.insert(items_.begin() + position, std::move(item));
}

bool Menu::DeleteItemById(unsigned id)
{
    for (size_t i = 0; i < items_.size(); ++i) {
        // The first match in depth-first order goes, and only that one. A popup itself is never
        // removed by id.
        if (items_[i].id == id && !items_[i].popup && id != 0) {
            items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(i));
            return true;
        }
        if (items_[i].popup && items_[i].popup->DeleteItemById(id))
            return true;
    }
    return false;
}

bool Menu::DeletePosition(int position)
{
    if (position < 0 || position >= GetItemCount())
        return false;
    // A popup's whole sub-menu is destroyed with it, so pointers from GetSubMenu to it end here.
    items_.erase(items_.begin() + position);
    return true;
}

// Depth first, first match. The pointer is good only until the items of its menu are added to or
// removed.
Menu::Item* Menu::find(unsigned id)
{
    for (Item& item : items_) {
        if (item.id == id && id != 0 && !item.popup)
            return &item;
        if (item.popup) {
            if (Item* found = item.popup->find(id))
                return found;
        }
    }
    return nullptr;
}

const Menu::Item* Menu::FindItem(unsigned id) const
{
    // find changes nothing itself, so the cast only lets both versions share one search.
    return const_cast<Menu*>(this)->find(id);
}

bool Menu::EnableItem(unsigned id, bool enable)
{
    Item* item = find(id);
    if (item)
        item->enabled = enable;
    return item != nullptr;
}

bool Menu::CheckItem(unsigned id, bool check)
{
    Item* item = find(id);
    if (item)
        item->checked = check;
    return item != nullptr;
}

bool Menu::IsItemEnabled(unsigned id) const
{
    const Item* item = FindItem(id);
    return item && item->enabled;
}

bool Menu::IsItemChecked(unsigned id) const
{
    const Item* item = FindItem(id);
    return item && item->checked;
}

// Fills a Qt menu from the model after the owner's command-update pass; sub-menus fill
// themselves when they open.
void Menu::fill(QMenu& menu, Window& owner, unsigned* chosen)
{
    // The same Qt menu is filled at each opening, so the actions of the last one must go first.
    menu.clear();
    // The callbacks hold the handle instead of the window, which may be gone when they run.
    const WindowHandle handle = owner.Handle();
    // Must come before the loop: the owner may enable, check, add or remove items in response.
    ui::SendMessage(handle, WM_INITMENUPOPUP, reinterpret_cast<uintptr_t>(this), 0);
    for (Item& item : items_) {
        if (item.IsSeparator()) {
            menu.addSeparator();
            continue;
        }
        // Qt treats a tab as the start of a shortcut column; here "Copy\tCtrl+C" shows as "Copy
        // Ctrl+C".
        const QString text = QString::fromStdWString(item.text).replace(u'\t', u' ');
        if (item.popup) {
            QMenu* sub = menu.addMenu(text);
            Menu* model = item.popup.get();
            QObject::connect(sub, &QMenu::aboutToShow, sub, [model, sub, handle, chosen] {
                if (Window* window = FromHandle(handle))
                    model->fill(*sub, *window, chosen);
            });
            continue;
        }
        QAction* action = menu.addAction(text);
        action->setEnabled(item.enabled);
        // Qt ignores setChecked on an action that is not checkable, so this comes first. An
        // unchecked item shows no box.
        action->setCheckable(item.checked);
        action->setChecked(item.checked);
        const unsigned id = item.id;
        QObject::connect(action, &QAction::triggered, action, [id, handle, chosen] {
            // TrackPopupMenu passes its own variable, alive while the menu runs; the menu bar
            // passes null and the command is posted.
            if (chosen)
                *chosen = id;
            else
                ui::PostMessage(handle, WM_COMMAND, MakeWParam(id, 0), 0);
        });
    }
}

unsigned Menu::TrackPopupMenu(Window& owner, const Point* at, bool returnOnly)
{
    unsigned chosen = 0;
    auto& choices = nextPopupChoices();
    if (!choices.empty()) {
        // The test seam: the command-update pass runs, then the prepared choice is taken.
        QMenu probe;
        // Sub-menus fill on opening, so here the update pass runs for the top level only.
        fill(probe, owner, &chosen);
        chosen = choices.front();
        choices.erase(choices.begin());
        // A disabled or unknown command counts as no choice, as it could not be picked by hand.
        if (chosen != 0 && !IsItemEnabled(chosen))
            chosen = 0;
    } else {
        QMenu menu(owner.Widget());
        fill(menu, owner, &chosen);
        // Blocks until the menu closes; at is in screen coordinates. Closing without a choice
        // leaves chosen at 0.
        menu.exec(at ? QPoint(at->x, at->y) : QCursor::pos());
    }
    // Sent, not posted: the owner has handled the command before this returns. With returnOnly the
    // caller acts on the id instead.
    if (chosen != 0 && !returnOnly && ui::IsWindow(owner.Handle()))
        owner.SendMessage(WM_COMMAND, MakeWParam(chosen, 0), 0);
    return chosen;
}

QMenuBar* Menu::BuildMenuBar(Window& owner)
{
    // The owner's widget is the parent and deletes the bar. Top-level entries are built once, so
    // later changes to them need a new bar, while popups refill at each opening.
    auto* bar = new QMenuBar(owner.Widget());
    const WindowHandle handle = owner.Handle();
    for (Item& item : items_) {
        const QString text = QString::fromStdWString(item.text);
        if (item.popup) {
            QMenu* sub = bar->addMenu(text);
            Menu* model = item.popup.get();
            QObject::connect(sub, &QMenu::aboutToShow, sub, [model, sub, handle] {
                if (Window* window = FromHandle(handle))
                    model->fill(*sub, *window, nullptr);
            });
        } else if (!item.IsSeparator()) {
            QAction* action = bar->addAction(text);
            const unsigned id = item.id;
            QObject::connect(action, &QAction::triggered, action,
                             [id, handle] { ui::PostMessage(handle, WM_COMMAND, MakeWParam(id, 0), 0); });
        }
    }
    return bar;
}

} // namespace ui
