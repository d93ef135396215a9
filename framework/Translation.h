#pragma once
// Translation of the program's English texts by the language files in <program folder>/Language:
// Language.xml lists the languages (code, name, file), Language.ini holds the chosen code and
// each translation file maps English texts (CR and LF written as \r and \n) to their
// translation in section [Language]. Missing or broken files give the English text.
// Files are read again when they change on disk (cached by time, size and inode).
#include <map>
#include <string>
#include <vector>

std::wstring GetLanguageFolder();
// The chosen code; when none is stored, the user's locale if listed, else "ENU" (then stored).
std::wstring GetLanguageCode();
// The translation file of a code: the tail of its URL, "enu.ini", or "<CODE>.INI".
std::wstring GetLanguageFileName(const std::wstring& code);
std::wstring GetCurrentLanguageName();
// Stores the code in Language.ini.
bool SetLanguageCode(const std::wstring& code);

std::wstring Translate(const std::wstring& text);
std::wstring TranslateTo(const std::wstring& text, const std::wstring& code);

// The program's string table (its string resources by id), set once at start.
void SetStringTable(std::map<unsigned, std::wstring> table);
std::wstring LoadStringResource(unsigned id);
// The translated string; "" for an id without a string.
std::wstring TranslateString(unsigned id);

std::vector<std::wstring> GetLanguageNames();
std::wstring GetLanguageCodeByName(const std::wstring& name);
std::wstring GetLanguageNameByCode(const std::wstring& code);
// A text of the current language found again in another: through its English key.
std::wstring RetranslateText(const std::wstring& text, const std::wstring& newCode);
// The same for a text of the language shownCode.
std::wstring RetranslateText(const std::wstring& text, const std::wstring& shownCode,
                             const std::wstring& newCode);

// "de_DE.UTF-8" -> "DEU"; "" when the locale is not known.
std::wstring LanguageCodeOfLocale(const std::string& locale);
