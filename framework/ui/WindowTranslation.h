#pragma once
// Translation of live windows and menus, translated message boxes and the language choice in a
// running program.
#include <string>

#include <span>

#include "platform/ui/Controls.h"
#include "platform/ui/ListViewRows.h"
#include "platform/ui/Menu.h"
#include "platform/ui/Window.h"

// The window's text, its Static and Button children (a rebar's toolbar too) and its menu.
// With a tooltip control, a two-line text shows its first line and offers both as the tip.
void TranslateWindow(ui::Window& window, ui::ToolTip* toolTip = nullptr);
// A window that shows the texts of the language shownCode, in the current language: its text,
// its Static and Button children (a rebar's toolbar too), its lists' column titles and its tab
// titles. What the controls hold (rows, selections, typed text) stays.
void TranslateWindowFrom(ui::Window& window, const std::wstring& shownCode);
void TranslateMenu(ui::Menu& menu);
// The columns in table order, their titles translated.
void InsertTranslatedColumns(ui::ListView& list, std::span<const ui::ColumnSpec> columns);

// The box over the owner (the safe owner when 0), topmost and in front; the pressed button.
int TranslatedMessageBoxEx(ui::WindowHandle owner, const std::wstring& text, const std::wstring& caption,
                           unsigned flags);
// Captioned with the translated program name.
int TranslatedMessageBox(unsigned flags, const std::wstring& text);
int TranslatedMessageBoxId(unsigned flags, unsigned stringId);

// The language names, the current one selected ("English" when it is not listed).
void FillLanguageComboBox(ui::ComboBox& combo);
// Switches the window to the named language and stores the choice.
void SelectLanguage(ui::Window& window, const std::wstring& languageName);
// Stores the code, then shows the window (as TranslateWindowFrom does) and its menu in it.
void SwitchWindowLanguage(ui::Window& window, const std::wstring& code);
