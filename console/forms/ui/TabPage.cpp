/*
 * Keeps Enter and Escape from reaching a tab page's default handling and shows a page's context
 * menu.
 */
#include "console/forms/ui/TabPage.h"

#include <memory>

#include "framework/ui/WindowTranslation.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/Menu.h"

bool HandleTabKeys(const ui::Window& target, unsigned msg, uintptr_t wParam, const ui::Window& searchEdit,
                   const std::function<void()>& search)
{
    if (msg != ui::WM_KEYDOWN || (wParam != ui::VK_RETURN && wParam != ui::VK_ESCAPE))
        return false;
    // Compares addresses, so the target has to be the very window object of the search edit.
    if (wParam == ui::VK_RETURN && &target == &searchEdit && search)
        search();
    return true;
}

void ShowContextMenu(ui::Dialog& owner, int menuId, const std::function<void(ui::Menu&)>& prepare)
{
    const std::unique_ptr<ui::Menu> menu = ui::Menu::Load(menuId);
    // The popup is a plain pointer obtained from the menu, which therefore stays in scope until
    // tracking ends.
    ui::Menu* popup = menu ? menu->GetSubMenu(0) : nullptr;
    if (!popup)
        return;
    TranslateMenu(*popup);
    // Runs after the translation, so titles set here stay as they are.
    if (prepare)
        prepare(*popup);
    (void)popup->TrackPopupMenu(owner);
}
