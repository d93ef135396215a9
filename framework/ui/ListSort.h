#pragma once
// Sorting a list view by one column with typed comparison of its cell texts.
#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "platform/ui/ListView.h"

inline constexpr int SORT_TEXT = 0;   // without regard to case
inline constexpr int SORT_NUMBER = 1; // the leading integer, with its sign
inline constexpr int SORT_SIZE = 2;   // the leading digits times 1024, 1048576 or 1073741824 for a last "K", "M", "G"
inline constexpr int SORT_IP = 3;     // a dotted IPv4 address; text that is none sorts last

struct ListSortInfo {
    ui::ListView* list = nullptr;
    // Item data to row; filled from the list by SortListView when empty.
    std::map<intptr_t, int> rows;
    int column = 0;
    bool ascending = true;
    int type = SORT_TEXT;
    // The caller's own comparison of two rows; a result of 0 falls back to the column's texts.
    std::function<int(int row1, int row2, const ListSortInfo& info)> compare;
};

// <0, 0 or >0 as the first text sorts before, with or after the second. Equal values compare
// equal, so that the order is a strict weak one for every type.
int CompareCellTexts(const std::wstring& first, const std::wstring& second, int type);
// The two rows' texts in the context's column; negated for a descending sort.
int CompareListText(int row1, int row2, const ListSortInfo& info);
// The list's sort callback: the rows of the two item data (-1 when not found), then the
// caller's comparison, then CompareListText.
int CompareListItems(intptr_t data1, intptr_t data2, const ListSortInfo& info);
// Sorts the list of the context.
void SortListView(ListSortInfo& info);

// The values the types compare.
int64_t SortNumberValue(const std::wstring& text);
int64_t SortSizeValue(const std::wstring& text);
uint32_t SortAddressValue(const std::wstring& text);
