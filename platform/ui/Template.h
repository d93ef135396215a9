#pragma once
// Window templates: a dialog and its controls placed in dialog units, read from
// dialogs/<id>.xml of the program's resource set or built in code.
//
//   <dialog id="134" width="168" height="30" caption="" style="popup" font="MS Sans Serif" size="8">
//     <control kind="static" id="1000" text="" x="0" y="0" width="10" height="8" style="hidden ellipsis"/>
//   </dialog>
//
// Styles are names or numbers joined by blanks or "|"; "hidden" removes the visible bit.
// Control kinds: static, button, checkbox, radio, groupbox, edit, combobox, listview,
// treeview, tab, datetime, progress, picture, ipaddress, splitter, grid.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/Geometry.h"

namespace ui {

inline constexpr std::uint32_t WS_GROUP = 0x00020000u;

// The control kinds of templates, each built as one class of the layer.
enum class Kind {
    Static, Picture, Button, Checkbox, Radio, GroupBox, Edit, ComboBox, Progress, IpAddress,
    DateTime, Tab, ListView, TreeView, Splitter, Grid,
};
// The kind's name in templates ("edit"); the kind of a name, or nothing.
const wchar_t* KindName(Kind kind);
std::optional<Kind> KindOfName(std::wstring_view name);

struct ControlTemplate {
    std::wstring kind;
    int id = 0;
    std::wstring text;
    Rect units; // dialog units
    std::uint32_t style = 0;
    std::uint32_t exStyle = 0;
};

struct DialogTemplate {
    int id = 0;
    std::wstring caption;
    int width = 0; // dialog units
    int height = 0;
    std::uint32_t style = 0;
    std::uint32_t exStyle = 0;
    std::wstring fontFace = L"MS Sans Serif";
    int fontSize = 8; // points
    int menuId = 0;
    std::vector<ControlTemplate> controls;

    // Null for a missing file or broken XML.
    static std::optional<DialogTemplate> Load(int id);
    static std::optional<DialogTemplate> Parse(std::string_view xml);
};

// "visible tabstop 0x4000" -> bits; unknown names are ignored.
void ParseStyle(std::wstring_view text, std::uint32_t& style, std::uint32_t& exStyle);

} // namespace ui
