/*
 * Reads dialog templates from XML into plain structures and maps control kinds to their names and
 * back. Load finds the file by id and hands its bytes to Parse, which fills the dialog's fields
 * and then its controls in document order. Both give nullopt when there is no usable template,
 * while unknown style words and missing attributes are tolerated.
 */
#include "platform/ui/Template.h"

#include <cwchar>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <QString>

#include <pugixml.hpp>

#include "platform/WindowMessages.h"
#include "platform/ui/Resources.h"

namespace ui {

namespace {

struct StyleName {
    const wchar_t* name;
    std::uint32_t bits;
    bool extended;
};

// The last field picks the target: true adds the bits to exStyle, false to style. Win32 reuses low
// style bits among control classes, so a word such as center or default makes sense only on the
// kind of control it was meant for.
constexpr StyleName kStyles[] = {
    {L"visible", WS_VISIBLE, false},     {L"disabled", WS_DISABLED, false},
    {L"popup", WS_POPUP, false},         {L"child", WS_CHILD, false},
    {L"caption", WS_CAPTION, false},     {L"tabstop", WS_TABSTOP, false},
    {L"group", WS_GROUP, false},         {L"notify", SS_NOTIFY, false},
    {L"center", SS_CENTER, false},       {L"right", SS_RIGHT, false},
    {L"ellipsis", SS_ENDELLIPSIS, false}, {L"default", BS_DEFPUSHBUTTON, false},
    {L"multiline", ES_MULTILINE, false}, {L"password", ES_PASSWORD, false},
    {L"readonly", ES_READONLY, false},   {L"wantreturn", ES_WANTRETURN, false},
    {L"number", ES_NUMBER, false},       {L"sort", CBS_SORT, false},
    {L"singlesel", LVS_SINGLESEL, false}, {L"showselalways", LVS_SHOWSELALWAYS, false},
    {L"modalframe", DS_MODALFRAME, false}, {L"centered", DS_CENTER, false},
    {L"topmost", WS_EX_TOPMOST, true},   {L"toolwindow", WS_EX_TOOLWINDOW, true},
};

// A missing attribute has the value "" in pugixml and so becomes an empty string here.
std::wstring wide(const char* utf8)
{
    return QString::fromUtf8(utf8).toStdWString();
}

// The fallback stands in for a missing attribute only; text that is not a number gives 0.
int number(const pugi::xml_node& node, const char* name, int fallback = 0)
{
    return node.attribute(name).as_int(fallback);
}

} // namespace

// Adds bits to what the caller already put in style and exStyle; only the word hidden takes one
// away.
void ParseStyle(std::wstring_view text, std::uint32_t& style, std::uint32_t& exStyle)
{
    bool hidden = false;
    size_t at = 0;
    while (at < text.size()) {
        // Each separator ends a word, so "visible | tabstop" gives visible, two empty words that
        // are skipped, and tabstop.
        const size_t end = text.find_first_of(L" |\t", at);
        const std::wstring word(text.substr(at, end == std::wstring_view::npos ? std::wstring_view::npos : end - at));
        at = end == std::wstring_view::npos ? text.size() : end + 1;
        if (word.empty())
            continue;
        if (word == L"hidden") {
            hidden = true;
            continue;
        }
        if (iswdigit(word[0])) {
            wchar_t* stop = nullptr;
            // Base 0 reads 0x10 as 16, 16 as 16 and 010 as 8. A word with anything after the
            // number, such as 12ab, is ignored, and numbers reach only style.
            const unsigned long bits = std::wcstoul(word.c_str(), &stop, 0);
            if (stop && *stop == 0)
                style |= static_cast<std::uint32_t>(bits);
            continue;
        }
        for (const auto& entry : kStyles) {
            if (word == entry.name)
                (entry.extended ? exStyle : style) |= entry.bits;
        }
    }
    // Done last so that hidden wins wherever it stands in the text, also over the WS_VISIBLE that
    // controls start with.
    if (hidden)
        style &= ~WS_VISIBLE;
}

std::optional<DialogTemplate> DialogTemplate::Parse(std::string_view xml)
{
    pugi::xml_document doc;
    if (!doc.load_buffer(xml.data(), xml.size()))
        return std::nullopt;
    const pugi::xml_node root = doc.child("dialog");
    if (!root)
        return std::nullopt;
    DialogTemplate result;
    result.id = number(root, "id");
    result.caption = wide(root.attribute("caption").value());
    result.width = number(root, "width");
    result.height = number(root, "height");
    ParseStyle(wide(root.attribute("style").value()), result.style, result.exStyle);
    if (const auto font = root.attribute("font"))
        result.fontFace = wide(font.value());
    result.fontSize = number(root, "size", 8);
    result.menuId = number(root, "menu");
    for (const pugi::xml_node node : root.children("control")) {
        ControlTemplate control;
        // The kind stays text and is not checked here, so an unknown one does not make the
        // template fail.
        control.kind = wide(node.attribute("kind").value());
        control.id = number(node, "id");
        control.text = wide(node.attribute("text").value());
        control.units = Rect::FromSize(number(node, "x"), number(node, "y"), number(node, "width"),
                                       number(node, "height"));
        control.style = WS_CHILD | WS_VISIBLE;
        ParseStyle(wide(node.attribute("style").value()), control.style, control.exStyle);
        result.controls.push_back(std::move(control));
    }
    return result;
}

namespace {

// Both lookups below use this table, so a new Kind needs a row here; without one KindName gives an
// empty string. Names match exactly, in lower case.
constexpr std::pair<Kind, const wchar_t*> kKindNames[] = {
    {Kind::Static, L"static"},     {Kind::Picture, L"picture"},   {Kind::Button, L"button"},
    {Kind::Checkbox, L"checkbox"}, {Kind::Radio, L"radio"},       {Kind::GroupBox, L"groupbox"},
    {Kind::Edit, L"edit"},         {Kind::ComboBox, L"combobox"}, {Kind::Progress, L"progress"},
    {Kind::IpAddress, L"ipaddress"}, {Kind::DateTime, L"datetime"}, {Kind::Tab, L"tab"},
    {Kind::ListView, L"listview"}, {Kind::TreeView, L"treeview"}, {Kind::Splitter, L"splitter"},
    {Kind::Grid, L"grid"},
};

} // namespace

const wchar_t* KindName(Kind kind)
{
    for (const auto& [known, name] : kKindNames)
        if (known == kind)
            return name;
    return L"";
}

std::optional<Kind> KindOfName(std::wstring_view name)
{
    for (const auto& [kind, known] : kKindNames)
        if (name == known)
            return kind;
    return std::nullopt;
}

std::optional<DialogTemplate> DialogTemplate::Load(int id)
{
    const std::filesystem::path path(ResourcePath(L"dialogs", id, L"xml"));
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    // A missing file sets the error. The limit is 1,048,576 bytes, and a file of just that size is
    // still read.
    if (error || size > (1u << 20))
        return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto result = Parse(bytes);
    // A template without an id takes the one it was asked for; an id written in the file is kept,
    // even when it differs.
    if (result && result->id == 0)
        result->id = id;
    return result;
}

} // namespace ui
