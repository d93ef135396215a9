#include "framework/ui/ProductWindow.h"

#include "framework/Translation.h"
#include "platform/ui/ClassServer.h"
#include "platform/ui/Menu.h"

namespace {

constexpr int kAnswerMs = 2000;

} // namespace

bool CProductWindowLink::Exists(const std::wstring& windowClass)
{
    return ui::SendMessageToClass(windowClass, WM_UPDATE_ITEM, kUpdateItemProbe, 0, kAnswerMs) == 1;
}

bool CProductWindowLink::AppendUpdateItem(const std::wstring& windowClass)
{
    return ui::SendMessageToClass(windowClass, WM_UPDATE_ITEM, kUpdateItemAppend, 0, kAnswerMs) == 1;
}

intptr_t HandleUpdateItemMessage(ui::Window& window, uintptr_t wParam)
{
    if (wParam == kUpdateItemProbe)
        return 1;
    if (wParam != kUpdateItemAppend)
        return 0;
    ui::Menu* bar = window.GetMenu();
    if (!bar)
        return 0;
    // An emptied bar (a console whose menus were removed) takes the item as its only one.
    const int count = bar->GetItemCount();
    if (count > 0 && bar->GetItemId(count - 1) == kUpdateMenuCommand)
        return 1;
    bar->AppendItem(kUpdateMenuCommand, Translate(L"New version available!"));
    window.SetMenu(bar); // the Qt bar is rebuilt from the model
    return 1;
}
