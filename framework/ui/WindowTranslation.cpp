/*
 * Puts the texts of live windows, menus and message boxes into the current language.
 * TranslateWindow starts from the English texts, while TranslateWindowFrom starts from whatever
 * language is on screen; both walk the children through changeChildTexts, which picks the controls
 * whose text is a label. SwitchWindowLanguage ties this together: it notes the shown language,
 * stores the new one and only then changes the window and its menu. Menus are changed in their
 * model and then set on the window again.
 */
#include "framework/ui/WindowTranslation.h"

#include <algorithm>
#include <cwchar>
#include <functional>

#include "framework/Log.h"
#include "framework/Translation.h"
#include "platform/AsciiCase.h"
#include "platform/ui/ListView.h"
#include "platform/ui/MessageBox.h"

namespace {

constexpr int kMaxTipWidth = 4096;
constexpr int kMaxMenuDepth = 8;

bool isClass(const ui::Window& window, const wchar_t* name)
{
    return platform::EqualsAsciiNoCase(window.ClassName(), name);
}

// The toolbar a rebar holds as its first child.
ui::Window* rebarToolbar(const ui::Window& rebar)
{
    const auto children = rebar.GetChildren();
    return !children.empty() && isClass(*children.front(), L"ToolbarWindow32") ? children.front() : nullptr;
}

// A window in this language shows the English texts.
bool isEnglish(const std::wstring& code)
{
    return platform::EqualsAsciiNoCase(code, L"ENU") || GetLanguageNameByCode(code) == L"English";
}

// A text shown in the language shownCode, in the current language; itself when not found.
std::function<std::wstring(const std::wstring&)> fromLanguage(const std::wstring& shownCode)
{
    // English texts are the keys of Translate, so they need no way back through another language.
    if (isEnglish(shownCode))
        return [](const std::wstring& text) { return Translate(text); };
    // The target language is read when the function is made, not when it is called, so the new
    // code must be stored before this runs.
    return [shownCode, code = GetLanguageCode()](const std::wstring& text) {
        return RetranslateText(text, shownCode, code);
    };
}

void setMenuAgain(ui::Window& window)
{
    if (ui::Menu* menu = window.GetMenu())
        window.SetMenu(menu); // rebuilds the bar with the new texts
}

// Every Static and Button child's text through the function; a rebar's toolbar recursively.
template <typename Change>
void changeChildTexts(ui::Window& window, const Change& change, ui::ToolTip* toolTip)
{
    for (ui::Window* child : window.GetChildren()) {
        if (isClass(*child, L"ReBarWindow32")) {
            if (ui::Window* toolbar = rebarToolbar(*child))
                change(*toolbar, true);
            continue;
        }
        const bool isStatic = isClass(*child, L"Static");
        if (!isStatic && !isClass(*child, L"Button"))
            continue; // edits, combo boxes, address fields, trees and the rest keep their contents
        // Static texts get an ellipsis when cut off. With tooltips they also need SS_NOTIFY,
        // because a Win32 static without it receives no mouse messages and would show no tip.
        if (isStatic)
            child->ModifyStyle(0, ui::SS_ENDELLIPSIS | (toolTip ? ui::SS_NOTIFY : 0));
        change(*child, false);
    }
}

void menuTexts(ui::Menu& menu, const std::function<std::wstring(const std::wstring&)>& change, int depth)
{
    for (int position = 0; position < menu.GetItemCount(); ++position) {
        const std::wstring text = menu.GetItemText(position);
        // Items without text, such as separators, are left alone, and an empty result keeps the
        // old text rather than blanking the item.
        if (!text.empty()) {
            const std::wstring changed = change(text);
            if (!changed.empty())
                menu.SetItemText(position, changed);
        }
        // The depth limit ends the recursion: the top menu is depth 0, submenus are changed down
        // to depth 8, and deeper ones keep their texts.
        if (ui::Menu* sub = menu.GetSubMenu(position); sub && depth < kMaxMenuDepth)
            menuTexts(*sub, change, depth + 1);
    }
}

} // namespace

void TranslateWindow(ui::Window& window, ui::ToolTip* toolTip)
{
    window.SetWindowText(Translate(window.GetWindowText()));
    // The tooltip control must exist before the walk below adds tools to it.
    if (toolTip) {
        toolTip->Create(window);
        toolTip->Activate(true);
        toolTip->SetMaxTipWidth(kMaxTipWidth);
    }
    changeChildTexts(
        window,
        [toolTip](ui::Window& child, bool isToolbar) {
            if (isToolbar) {
                // The toolbar is treated as a window of its own, without the tooltip, so its
                // children show their whole texts.
                TranslateWindow(child, nullptr);
                return;
            }
            const std::wstring translated = Translate(child.GetWindowText());
            const size_t lineFeed = translated.find(L'\n');
            // "Scan\nScans all drives" shows "Scan" on the control and both lines as its tip.
            // Without a tooltip control the whole text is set, so nothing is lost.
            if (toolTip && lineFeed != std::wstring::npos) {
                child.SetWindowText(translated.substr(0, lineFeed));
                toolTip->AddTool(child, translated);
            } else {
                child.SetWindowText(translated);
            }
        },
        toolTip);
    if (ui::Menu* menu = window.GetMenu()) {
        TranslateMenu(*menu);
        setMenuAgain(window);
    }
}

void TranslateWindowFrom(ui::Window& window, const std::wstring& shownCode)
{
    const auto translated = fromLanguage(shownCode);
    window.SetWindowText(translated(window.GetWindowText()));
    changeChildTexts(
        window,
        [&](ui::Window& child, bool isToolbar) {
            if (isToolbar)
                TranslateWindowFrom(child, shownCode);
            else
                child.SetWindowText(translated(child.GetWindowText()));
        },
        nullptr);
    // List views and tab controls are passed over by the walk above, so their titles are changed
    // here; only direct children are looked at. The menu is not touched and is left to the caller.
    for (ui::Window* child : window.GetChildren()) {
        if (auto* list = dynamic_cast<ui::ListView*>(child)) {
            for (int column = 0; column < list->GetColumnCount(); ++column)
                list->SetColumnText(column, translated(list->GetColumnText(column)));
        } else if (auto* tabs = dynamic_cast<ui::TabControl*>(child)) {
            for (int item = 0; item < tabs->GetItemCount(); ++item)
                tabs->SetItemText(item, translated(tabs->GetItemText(item)));
        }
    }
}

void TranslateMenu(ui::Menu& menu)
{
    menuTexts(menu, [](const std::wstring& text) { return Translate(text); }, 0);
}

void InsertTranslatedColumns(ui::ListView& list, std::span<const ui::ColumnSpec> columns)
{
    // The current column count as index appends each column, which keeps the table's order even
    // when the list already has some.
    for (const ui::ColumnSpec& column : columns)
        list.InsertColumn(list.GetColumnCount(), Translate(column.title), column.align, column.width);
}

int TranslatedMessageBoxEx(ui::WindowHandle owner, const std::wstring& text, const std::wstring& caption,
                           unsigned flags)
{
    // Text and caption are both translated here, so callers pass them untranslated; text that is
    // already translated would be looked up a second time.
    return ui::MessageBox(owner ? owner : ui::SafeOwner(), Translate(text), Translate(caption),
                          flags | ui::MB_TOPMOST | ui::MB_SETFOREGROUND);
}

int TranslatedMessageBox(unsigned flags, const std::wstring& text)
{
    return TranslatedMessageBoxEx(0, text, GetExeBaseName(), flags);
}

int TranslatedMessageBoxId(unsigned flags, unsigned stringId)
{
    return TranslatedMessageBox(flags, LoadStringResource(stringId));
}

void FillLanguageComboBox(ui::ComboBox& combo)
{
    combo.ResetContent();
    for (const std::wstring& name : GetLanguageNames())
        combo.AddString(name);
    int index = combo.FindStringExact(-1, GetCurrentLanguageName());
    // The current language may have no entry in the list; English is then selected instead.
    if (index < 0)
        index = combo.FindStringExact(-1, L"English");
    combo.SetCurSel(index);
}

void SelectLanguage(ui::Window& window, const std::wstring& languageName)
{
    const std::wstring code = GetLanguageCodeByName(languageName);
    // The switch must come before the store below: it compares the code with the stored one and
    // would return without changing a text if they were already equal.
    SwitchWindowLanguage(window, code);
    SetLanguageCode(code);
}

void SwitchWindowLanguage(ui::Window& window, const std::wstring& requested)
{
    // An empty code stands for English, so the comparison and the stored value use "ENU".
    const std::wstring code = requested.empty() ? L"ENU" : requested;
    const std::wstring shownCode = GetLanguageCode();
    if (platform::EqualsAsciiNoCase(code, shownCode))
        return;
    // Stored before the texts change, since the translating functions take their target from
    // GetLanguageCode; the old code was saved above because it is still needed as the source.
    SetLanguageCode(code);
    TranslateWindowFrom(window, shownCode);
    if (ui::Menu* menu = window.GetMenu()) {
        menuTexts(*menu, fromLanguage(shownCode), 0);
        setMenuAgain(window);
    }
}
