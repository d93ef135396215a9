#include "console/main/PendingTab.h"

#include "platform/Format.h"

namespace {

ui::DialogTemplate PageTemplate(const std::wstring& text)
{
    ui::DialogTemplate form;
    form.width = 400;
    form.height = 200;
    // WS_CHILD because the main window embeds the page in its working area.
    form.style = ui::WS_CHILD | ui::WS_VISIBLE;
    form.controls.push_back(
        {L"static", PendingTab::kTextId, text, ui::Rect::FromSize(10, 10, 380, 12), ui::WS_VISIBLE, 0});
    return form;
}

} // namespace

PendingTab::PendingTab(const std::wstring& name, int issue) : page_(PageTemplate(Text(name, issue))) {}

std::wstring PendingTab::Text(const std::wstring& name, int issue)
{
    return platform::Format(L"The %s tab is not built yet (issue %d).", name, issue);
}
