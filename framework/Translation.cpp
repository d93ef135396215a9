/*
 * Translates English program texts through per-language ini files and manages the chosen language.
 * A translation goes from the language code to a file name from Language.xml, then to the real
 * file in the language folder, then to a lookup by a normalized key. The list, the choice, the
 * resolved names and the parsed files are cached in globals under one mutex, and each is loaded
 * again when the stamp of its file or folder changes. Wherever a step fails, the text comes back
 * unchanged or the English defaults apply.
 */
#include "framework/Translation.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <cwchar>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <unordered_map>

#include <pugixml.hpp>

#include "framework/Log.h"
#include "platform/IniFile.h"
#include "platform/TextCodec.h"

namespace {

const wchar_t* const kDefaultCode = L"ENU";
const wchar_t* const kDefaultName = L"English";
const wchar_t* const kDefaultFile = L"enu.ini";
// These two limits bound the work and memory that an oversized file or folder can cost.
constexpr size_t kMaxLanguageFileEntries = 20000;
constexpr size_t kMaxFolderScan = 1000;

// Identifies one version of a file on disk.
struct Stamp {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    long long seconds = 0;
    long nanoseconds = 0;
    bool operator==(const Stamp&) const = default;
};

// Gives nothing for a missing path or one of the wrong kind: a folder named like a language file
// does not count as a file. Two empty results compare equal, which lets loadLanguageList cache a
// missing list too.
std::optional<Stamp> stampOf(const std::wstring& path, bool folder = false)
{
    struct stat st {};
    if (::stat(platform::ToUtf8(path).c_str(), &st) != 0 || !(folder ? S_ISDIR(st.st_mode) : S_ISREG(st.st_mode)))
        return std::nullopt;
    return Stamp{st.st_dev, st.st_ino, st.st_size, static_cast<long long>(st.st_mtim.tv_sec), st.st_mtim.tv_nsec};
}

struct LanguageEntry {
    std::wstring code;
    std::wstring name;
    std::wstring url;
};

struct LanguageList {
    bool valid = false; // false: the file is missing or broken
    std::vector<LanguageEntry> entries;
};

struct TranslationFile {
    // The map serves the lookup by English text. The ordered list below serves the reverse search
    // by translation in RetranslateText and keeps repeated keys and their original case.
    std::unordered_map<std::wstring, std::wstring> byKey; // lower-case ASCII key -> value
    std::vector<std::pair<std::wstring, std::wstring>> entries; // in file order
};

// Guards all the globals below. It is not recursive, so the functions here release it before they
// call another one that takes it.
std::mutex g_lock;
std::optional<Stamp> g_listStamp;
// Callers get a shared pointer to constant data, so a list they hold stays valid while a newer one
// takes its place here.
std::shared_ptr<const LanguageList> g_list;
// Keyed by the resolved path, each file with the stamp it was read under.
std::map<std::wstring, std::pair<Stamp, std::shared_ptr<const TranslationFile>>> g_files;
std::map<unsigned, std::wstring> g_strings;
std::optional<Stamp> g_choiceStamp;
std::wstring g_choice;
// File names matched without regard to case, while the folder's entries stay the same.
std::optional<Stamp> g_folderStamp;
std::map<std::wstring, std::wstring> g_resolved;

// Changes only A to Z, independent of the process locale. Keys that differ in the case of other
// letters, such as "Ä" and "ä", therefore stay different.
std::wstring lowerAscii(std::wstring text)
{
    for (wchar_t& c : text) {
        if (c >= L'A' && c <= L'Z')
            c = static_cast<wchar_t>(c - L'A' + L'a');
    }
    return text;
}

std::wstring upperAscii(std::wstring text)
{
    for (wchar_t& c : text) {
        if (c >= L'a' && c <= L'z')
            c = static_cast<wchar_t>(c - L'a' + L'A');
    }
    return text;
}

std::wstring trim(const std::wstring& text)
{
    const auto first = text.find_first_not_of(L" \t\r\n");
    if (first == std::wstring::npos)
        return {};
    return text.substr(first, text.find_last_not_of(L" \t\r\n") - first + 1);
}

bool equalsNoCase(const std::wstring& a, const std::wstring& b)
{
    return lowerAscii(a) == lowerAscii(b);
}

// A code names a file when it is unlisted: only plain name characters.
bool isPlainCode(const std::wstring& code)
{
    return !code.empty() && code.size() <= 16 && std::all_of(code.begin(), code.end(), [](wchar_t c) {
        return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z') || (c >= L'0' && c <= L'9') || c == L'_' ||
               c == L'-';
    });
}

// An ini entry is a single line, so real line breaks are written as the two characters \r or \n.
// Backslashes are not doubled: a text that already holds such a pair looks the same as one with a
// real break.
std::wstring escape(const std::wstring& text)
{
    std::wstring escaped;
    escaped.reserve(text.size());
    for (wchar_t c : text) {
        if (c == L'\r')
            escaped += L"\\r";
        else if (c == L'\n')
            escaped += L"\\n";
        else
            escaped += c;
    }
    return escaped;
}

// Turns only the pairs \r and \n back; any other backslash, also one at the end, stays as it is.
std::wstring unescape(const std::wstring& text)
{
    std::wstring plain;
    plain.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == L'\\' && i + 1 < text.size() && (text[i + 1] == L'r' || text[i + 1] == L'n')) {
            plain += text[i + 1] == L'r' ? L'\r' : L'\n';
            ++i;
        } else {
            plain += text[i];
        }
    }
    return plain;
}

// The printf conversions of a text in order ("%s", "%.2f", ...); "%%" is none.
std::vector<std::wstring> formatSpecifiers(const std::wstring& text)
{
    std::vector<std::wstring> specs;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != L'%')
            continue;
        if (i + 1 < text.size() && text[i + 1] == L'%') {
            ++i;
            continue;
        }
        // Skips flags, width, precision and length up to the conversion letter: "%-5.2f MB" gives
        // "%-5.2f". A blank counts as a flag, so "100% done" yields "% d".
        size_t end = i + 1;
        while (end < text.size() && std::wcschr(L"-+ #0123456789.*lhIL", text[end]))
            ++end;
        // A percent sign with no conversion letter before the end of the text gives no entry.
        if (end < text.size())
            specs.push_back(text.substr(i, end - i + 1));
        i = end;
    }
    return specs;
}

std::wstring languageListPath()
{
    return GetLanguageFolder() + L"/Language.xml";
}

std::wstring choicePath()
{
    return GetLanguageFolder() + L"/Language.ini";
}

std::shared_ptr<const LanguageList> loadLanguageList()
{
    const std::wstring path = languageListPath();
    // The stamp is taken before the file is read: if the file changes in between, the stored stamp
    // is the older one and the next call reads again.
    const std::optional<Stamp> stamp = stampOf(path);
    std::lock_guard guard(g_lock);
    // The lock stays held while the file is parsed, so threads arriving together load it once. The
    // result is never null; a missing or broken file gives an empty list that is not valid.
    if (g_list && stamp == g_listStamp)
        return g_list;
    auto list = std::make_shared<LanguageList>();
    pugi::xml_document doc;
    if (stamp && doc.load_file(platform::ToUtf8(path).c_str())) {
        const pugi::xml_node root = doc.child("root");
        list->valid = static_cast<bool>(root);
        for (const pugi::xml_node node : root.children("LANG")) {
            list->entries.push_back({platform::FromUtf8(node.attribute("ITEM").value()),
                                     platform::FromUtf8(node.attribute("VALUE").value()),
                                     platform::FromUtf8(node.attribute("URL").value())});
        }
    }
    g_listStamp = stamp;
    g_list = std::move(list);
    return g_list;
}

const LanguageEntry* findByCode(const LanguageList& list, const std::wstring& code)
{
    // Codes are compared with their case, and the first match wins. The pointer leads into the
    // list, so the caller must keep its shared pointer for as long as it uses the entry.
    for (const auto& entry : list.entries) {
        if (entry.code == code)
            return &entry;
    }
    return nullptr;
}

// The file in the language folder, its name matched without regard to case when no file has
// the exact name (names from Windows lists differ in case from the files).
std::wstring resolveLanguageFile(const std::wstring& name)
{
    const std::wstring folder = GetLanguageFolder();
    const std::wstring exact = folder + L"/" + name;
    if (stampOf(exact))
        return exact;
    const std::optional<Stamp> folderStamp = stampOf(folder, true);
    if (!folderStamp)
        return exact;
    {
        std::lock_guard guard(g_lock);
        // Adding, removing or renaming a file changes the folder's stamp, which makes all
        // remembered names doubtful.
        if (folderStamp != g_folderStamp) {
            g_resolved.clear();
            g_folderStamp = folderStamp;
        }
        if (const auto found = g_resolved.find(exact); found != g_resolved.end())
            return found->second;
    }
    // If no name matches, the exact path is returned and remembered as well, which spares the next
    // call another scan; the caller then finds that no such file exists.
    std::wstring resolved = exact;
    std::error_code error;
    std::filesystem::directory_iterator it(platform::ToUtf8(folder), error);
    size_t seen = 0;
    for (; !error && it != std::filesystem::directory_iterator() && seen < kMaxFolderScan; it.increment(error), ++seen) {
        const std::wstring candidate = platform::FromUtf8(it->path().filename().string());
        if (equalsNoCase(candidate, name)) {
            resolved = folder + L"/" + candidate;
            break;
        }
    }
    std::lock_guard guard(g_lock);
    // The scan ran without the lock, so two threads may both have done it; the later result is
    // kept.
    g_resolved[exact] = resolved;
    return resolved;
}

std::shared_ptr<const TranslationFile> loadTranslationFile(const std::wstring& code)
{
    // Both calls take g_lock themselves, so they must come before it is locked here.
    const std::wstring path = resolveLanguageFile(GetLanguageFileName(code));
    const std::optional<Stamp> stamp = stampOf(path);
    if (!stamp)
        return nullptr;
    {
        std::lock_guard guard(g_lock);
        const auto found = g_files.find(path);
        if (found != g_files.end() && found->second.first == *stamp)
            return found->second.second;
    }
    auto file = std::make_shared<TranslationFile>();
    for (const std::wstring& line : platform::ReadIniSection(path, L"Language")) {
        if (file->entries.size() >= kMaxLanguageFileEntries)
            break;
        // Only the first equals sign divides the line: "Mode=A=B" has the key "Mode" and the value
        // "A=B". Lines without one are skipped.
        const size_t equals = line.find(L'=');
        if (equals == std::wstring::npos)
            continue;
        std::wstring key = line.substr(0, equals);
        std::wstring value = line.substr(equals + 1);
        file->byKey.emplace(lowerAscii(key), value); // the first entry of a key wins
        file->entries.emplace_back(std::move(key), std::move(value));
    }
    std::lock_guard guard(g_lock);
    // Replaces the parsed older version of the same file; threads still using that one keep it
    // through their own pointer.
    g_files[path] = {*stamp, file};
    return file;
}

std::wstring localeAbbreviation()
{
    // The user's locale first, then the system's.
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        if (value && *value) {
            // A value without a mapping, such as "C.UTF-8", does not end the search: the next
            // variable is tried.
            const std::wstring code = LanguageCodeOfLocale(value);
            if (!code.empty())
                return code;
        }
    }
    std::ifstream system("/etc/default/locale");
    std::string line;
    for (int count = 0; count < 100 && std::getline(system, line); ++count) {
        // The first LANG line decides, even when its locale has no code. LANG="de_DE.UTF-8" loses
        // its quotes and gives DEU.
        if (line.rfind("LANG=", 0) == 0) {
            std::string value = line.substr(5);
            value.erase(std::remove(value.begin(), value.end(), '"'), value.end());
            return LanguageCodeOfLocale(value);
        }
    }
    return {};
}

} // namespace

std::wstring GetLanguageFolder()
{
    return GetExeFolder() + L"/Language";
}

bool SetLanguageCode(const std::wstring& code)
{
    // The cached choice is not touched here: the write changes the stamp of Language.ini, and
    // storedCode then reads the file again. The code is stored without a check against the list.
    return platform::WriteIniString(choicePath(), L"Settings", L"Language", code);
}

namespace {

// The stored code, read again when Language.ini changed.
std::wstring storedCode()
{
    const std::wstring path = choicePath();
    const std::optional<Stamp> stamp = stampOf(path);
    if (!stamp)
        return {};
    {
        std::lock_guard guard(g_lock);
        // The stamp has a value at this point, so the still empty g_choiceStamp of the first call
        // cannot match.
        if (stamp == g_choiceStamp)
            return g_choice;
    }
    std::wstring code = platform::ReadIniString(path, L"Settings", L"Language");
    std::lock_guard guard(g_lock);
    g_choiceStamp = stamp;
    g_choice = code;
    return code;
}

} // namespace

std::wstring GetLanguageCode()
{
    // A stored choice is used even when the list does not contain it.
    const std::wstring stored = storedCode();
    if (!stored.empty())
        return stored;
    std::wstring code = kDefaultCode;
    const auto list = loadLanguageList();
    if (list->valid) {
        const std::wstring local = localeAbbreviation();
        // The locale's code is taken only if the list offers it; otherwise ENU remains.
        if (!local.empty() && findByCode(*list, local))
            code = local;
    }
    // The automatic choice is stored as well, so a later change of the system locale does not
    // switch the language. If storing fails, the code is still returned and worked out again next
    // time.
    SetLanguageCode(code);
    return code;
}

std::wstring GetLanguageFileName(const std::wstring& code)
{
    const auto list = loadLanguageList();
    if (!list->valid)
        return kDefaultFile;
    if (const LanguageEntry* entry = findByCode(*list, code)) {
        // Only the part after the last slash is used, which keeps the file inside the language
        // folder: "lang/v2/deu.ini" gives "deu.ini". A URL without a slash or with nothing after
        // it falls back to the English file.
        const size_t slash = entry->url.rfind(L'/');
        if (slash == std::wstring::npos || slash + 1 >= entry->url.size())
            return kDefaultFile;
        const std::wstring tail = entry->url.substr(slash + 1);
        return tail == L".." || tail == L"." ? kDefaultFile : tail;
    }
    // An unlisted code names its file; a code that could leave the folder is not used.
    return isPlainCode(code) ? upperAscii(code) + L".INI" : kDefaultFile;
}

std::wstring GetCurrentLanguageName()
{
    return GetLanguageNameByCode(GetLanguageCode());
}

// Looks the text up under a normalized key. A missing file, a missing or empty entry and
// mismatched conversions all give the original text, so the caller always has something to show.
std::wstring TranslateTo(const std::wstring& text, const std::wstring& code)
{
    if (text.empty())
        return text;
    const auto file = loadTranslationFile(code.empty() ? std::wstring(kDefaultCode) : code);
    if (!file)
        return text;
    // Escaping comes before trimming, so only outer blanks and tabs are dropped, while line breaks
    // at the ends remain part of the key. " Save As " is looked up as "save as".
    const auto found = file->byKey.find(lowerAscii(trim(escape(text))));
    if (found == file->byKey.end() || found->second.empty())
        return text; // untranslated texts come back as they are, backslashes included
    std::wstring translated = unescape(found->second);
    // A translation must format the same arguments the program passes for the English text.
    if (formatSpecifiers(translated) != formatSpecifiers(text))
        return text;
    return translated;
}

std::wstring Translate(const std::wstring& text)
{
    if (text.empty())
        return text;
    return TranslateTo(text, GetLanguageCode());
}

void SetStringTable(std::map<unsigned, std::wstring> table)
{
    // The new table replaces the old one as a whole; ids missing from it are gone.
    std::lock_guard guard(g_lock);
    g_strings = std::move(table);
}

std::wstring LoadStringResource(unsigned id)
{
    std::lock_guard guard(g_lock);
    const auto found = g_strings.find(id);
    // An unknown id gives an empty text, which Translate passes through unchanged.
    return found == g_strings.end() ? std::wstring() : found->second;
}

std::wstring TranslateString(unsigned id)
{
    // The text is returned as a copy with the lock already released, so Translate can take the
    // lock for its own loading.
    return Translate(LoadStringResource(id));
}

std::vector<std::wstring> GetLanguageNames()
{
    std::vector<std::wstring> names;
    const auto list = loadLanguageList();
    for (const auto& entry : list->entries)
        names.push_back(trim(entry.name));
    // The result is never empty: without a usable list it holds just "English".
    if (names.empty())
        names.emplace_back(kDefaultName);
    return names;
}

std::wstring GetLanguageCodeByName(const std::wstring& name)
{
    const auto list = loadLanguageList();
    for (const auto& entry : list->entries) {
        // The comparison is exact, and the first entry of that name wins. A name that is not
        // listed gives ENU, as does a listed one without a code.
        if (entry.name == name)
            return entry.code.empty() ? std::wstring(kDefaultCode) : entry.code;
    }
    return kDefaultCode;
}

std::wstring GetLanguageNameByCode(const std::wstring& code)
{
    const auto list = loadLanguageList();
    const LanguageEntry* entry = findByCode(*list, code);
    return entry && !entry->name.empty() ? entry->name : std::wstring(kDefaultName);
}

std::wstring RetranslateText(const std::wstring& text, const std::wstring& newCode)
{
    // Assumes that the text is shown in the language now stored, so it has to be called before
    // SetLanguageCode. After a switch, use the form that names the shown language.
    return text.empty() ? text : RetranslateText(text, GetLanguageCode(), newCode);
}

std::wstring RetranslateText(const std::wstring& text, const std::wstring& shownCode,
                             const std::wstring& newCode)
{
    if (text.empty())
        return text;
    // Works backwards through the file of the shown language. With the line "Cancel=Abbrechen",
    // "Abbrechen" leads back to "Cancel", which is then translated to the new language, or stays
    // English if that has no entry.
    const auto file = loadTranslationFile(shownCode);
    if (!file)
        return text;
    // The file's values are kept in escaped form, so the text is brought to that form once instead
    // of unescaping each value.
    const std::wstring escaped = escape(text);
    for (const auto& [key, value] : file->entries) {
        // Case and outer blanks must match here, unlike in TranslateTo. When several keys share a
        // translation, the first in the file is taken.
        if (value == escaped)
            return TranslateTo(unescape(key), newCode);
    }
    return text;
}

std::wstring LanguageCodeOfLocale(const std::string& locale)
{
    struct Mapping {
        const char* locale;
        const wchar_t* code;
    };
    // Language and territory first, then the language alone.
    static const Mapping kMappings[] = {
        {"en_US", L"ENU"}, {"en_GB", L"ENG"}, {"en_AU", L"ENA"}, {"en_CA", L"ENC"}, {"en_NZ", L"ENZ"},
        {"en_IE", L"ENI"}, {"de_DE", L"DEU"}, {"de_AT", L"DEA"}, {"de_CH", L"DES"}, {"fr_FR", L"FRA"},
        {"fr_CA", L"FRC"}, {"fr_BE", L"FRB"}, {"fr_CH", L"FRS"}, {"es_ES", L"ESN"}, {"es_MX", L"ESM"},
        {"it_IT", L"ITA"}, {"pt_BR", L"PTB"}, {"pt_PT", L"PTG"}, {"nl_NL", L"NLD"}, {"nl_BE", L"NLB"},
        {"zh_CN", L"CHS"}, {"zh_TW", L"CHT"}, {"zh_HK", L"ZHH"}, {"zh_SG", L"ZHI"}, {"en", L"ENU"},
        {"de", L"DEU"},    {"fr", L"FRA"},    {"es", L"ESN"},    {"it", L"ITA"},    {"pt", L"PTB"},
        {"nl", L"NLD"},    {"zh", L"CHS"},    {"ru", L"RUS"},    {"pl", L"PLK"},    {"cs", L"CSY"},
        {"sk", L"SKY"},    {"hu", L"HUN"},    {"tr", L"TRK"},    {"el", L"ELL"},    {"sv", L"SVE"},
        {"da", L"DAN"},    {"nb", L"NOR"},    {"fi", L"FIN"},    {"ja", L"JPN"},    {"ko", L"KOR"},
        {"ar", L"ARA"},    {"he", L"HEB"},    {"th", L"THA"},    {"vi", L"VIT"},    {"id", L"IND"},
        {"uk", L"UKR"},    {"ro", L"ROM"},    {"bg", L"BGR"},    {"hr", L"HRV"},    {"lt", L"LTH"},
        {"lv", L"LVI"},    {"et", L"ETI"},    {"sl", L"SLV"},    {"ms", L"MSL"},    {"fa", L"FAR"},
    };
    // Drops the encoding and modifier: "de_CH.UTF-8" becomes "de_CH" and gives DES. "de_LU" is not
    // listed, so its language "de" gives DEU.
    const std::string name = locale.substr(0, locale.find_first_of(".@"));
    const std::string language = name.substr(0, name.find('_'));
    // The whole table is searched for the full name before the language alone is tried, so the
    // order of the rows does not decide between "en_GB" and "en".
    for (const std::string& key : {name, language}) {
        for (const auto& mapping : kMappings) {
            if (key == mapping.locale)
                return mapping.code;
        }
    }
    return {};
}
