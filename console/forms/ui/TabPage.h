#pragma once
// What the console's tab pages share: the keys that never close a page, and a context menu of
// the page's resources shown at the cursor.
#include <cstdint>
#include <functional>

namespace ui {
class Dialog;
class Menu;
class Window;
} // namespace ui

// Enter and Escape are swallowed (true); Enter in the search edit runs the search first.
bool HandleTabKeys(const ui::Window& target, unsigned msg, uintptr_t wParam, const ui::Window& searchEdit,
                   const std::function<void()>& search);
// The menu's first popup, translated and prepared (run-time titles), at the cursor; the chosen
// command goes to the owner.
void ShowContextMenu(ui::Dialog& owner, int menuId, const std::function<void(ui::Menu&)>& prepare = {});
