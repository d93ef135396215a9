#pragma once
// The update item across processes: the updater copy reaches the product's main window by its
// window class through the window class server and asks it to append the item; the main
// window accepts WM_UPDATE_ITEM there and hands it to HandleUpdateItemMessage.
#include <cstdint>
#include <string>

#include "framework/Updater.h"
#include "platform/ui/Window.h"

// wParam kUpdateItemProbe: answers 1; kUpdateItemAppend: the append, answers 1 when the menu bar
// ends with the item afterwards and 0 when the window has no menu bar.
inline constexpr unsigned WM_UPDATE_ITEM = 0x8000 + 0x112;
inline constexpr uintptr_t kUpdateItemProbe = 0;
inline constexpr uintptr_t kUpdateItemAppend = 1;

class CProductWindowLink final : public ProductWindowLink {
public:
    bool Exists(const std::wstring& windowClass) override;
    bool AppendUpdateItem(const std::wstring& windowClass) override;
};

// The main window's side of WM_UPDATE_ITEM.
intptr_t HandleUpdateItemMessage(ui::Window& window, uintptr_t wParam);
