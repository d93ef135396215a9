#pragma once
// The list pieces the console's record dialogs share: the group list (name and description,
// keyed by the group's id), the order lines, a row found by its name, and the one row the
// operator selected.
#include <optional>
#include <string>
#include <vector>

#include "platform/RowMerge.h"

struct GroupInfo;
struct OrderInfo;

namespace ui {
class ListView;
class Window;
} // namespace ui

// The columns "Group Name|Description", 150 each.
void InsertGroupColumns(ui::ListView& list);
// The rows merged into the list, each keyed by its id.
void ShowGroups(ui::ListView& list, const std::vector<GroupInfo>& groups);
void ShowRows(ui::ListView& list, const std::vector<platform::KeyedRow>& rows);
// The columns "Name|Count|Cost" of a list of order lines, and the cells of one line.
void InsertOrderLineColumns(ui::ListView& list);
[[nodiscard]] platform::RowTexts OrderLineRow(const OrderInfo& line);

// Selects and focuses the first row whose first column equals the text (any case), clearing
// every other selection; its item data, or nothing when no row has the text.
std::optional<intptr_t> SelectRowByName(ui::ListView& list, const std::wstring& name);
// A list operation's result: true when the rows may be shown. A failure keeps the rows shown
// and tells the operator once, until a refresh succeeds again; a page not shown (a tab made
// hidden at the console's start) tells nothing, its refresh when shown does.
bool AcceptRefresh(int result, bool& failureShown, const ui::Window& page);

// The item data of the selected row when exactly one is selected.
std::optional<intptr_t> SingleSelectedKey(const ui::ListView& list);
