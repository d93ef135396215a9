/*
 * Sorts a list view by a column, comparing the cells as numbers, sizes, addresses or text.
 * SortListView notes which row each item's data stands in, and the list then asks CompareListItems
 * about pairs of data values. These are turned back into rows, given to the caller's own
 * comparison if there is one, and on a tie compared by cell text.
 */
#include "framework/ui/ListSort.h"

#include <arpa/inet.h>

#include <QString>

#include "platform/TextCodec.h"

namespace {

template <typename T>
int Order(T first, T second)
{
    return first < second ? -1 : (second < first ? 1 : 0);
}

// A filled map is final: data missing from it gives -1 without a scan of the list.
int RowOf(intptr_t data, const ListSortInfo& info)
{
    const auto found = info.rows.find(data);
    if (found != info.rows.end())
        return found->second;
    if (!info.rows.empty() || !info.list)
        return -1;
    for (int row = 0; row < info.list->GetItemCount(); ++row)
        if (info.list->GetItemData(row) == data)
            return row;
    return -1;
}

} // namespace

int64_t SortNumberValue(const std::wstring& text)
{
    size_t at = 0;
    while (at < text.size() && (text[at] == L' ' || text[at] == L'\t'))
        ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == L'-' || text[at] == L'+'))
        negative = text[at++] == L'-';
    int64_t value = 0;
    // The bound leaves room for one more digit, so value * 10 + 9 cannot overflow; further digits
    // are ignored. " -12 pcs" gives -12, and text without a leading number gives 0.
    constexpr int64_t kLimit = INT64_MAX / 10 - 10;
    for (; at < text.size() && text[at] >= L'0' && text[at] <= L'9' && value < kLimit; ++at)
        value = value * 10 + (text[at] - L'0');
    return negative ? -value : value;
}

int64_t SortSizeValue(const std::wstring& text)
{
    int64_t value = 0;
    constexpr int64_t kLimit = INT64_MAX / 10 - 10;
    for (size_t at = 0; at < text.size() && text[at] >= L'0' && text[at] <= L'9' && value < kLimit; ++at)
        value = value * 10 + (text[at] - L'0');
    int64_t unit = 1;
    if (!text.empty()) {
        switch (text.back()) {
        case L'K': unit = 1024; break;
        case L'M': unit = 1048576; break;
        case L'G': unit = 1073741824; break;
        default: break;
        }
    }
    // "12K" gives 12 * 1024 = 12288; a product too large for 64 bits becomes INT64_MAX.
    return value > INT64_MAX / unit ? INT64_MAX : value * unit;
}

uint32_t SortAddressValue(const std::wstring& text)
{
    in_addr address{};
    if (inet_pton(AF_INET, platform::ToUtf8(text).c_str(), &address) != 1)
        return INADDR_NONE;
    // Host byte order makes the first part of the address weigh most, so numeric order is address
    // order and an ending of 2 comes before 10. Text that is no address yields INADDR_NONE, the
    // highest value, and sorts last when ascending.
    return ntohl(address.s_addr);
}

int CompareCellTexts(const std::wstring& first, const std::wstring& second, int type)
{
    switch (type) {
    case SORT_NUMBER: return Order(SortNumberValue(first), SortNumberValue(second));
    case SORT_SIZE: return Order(SortSizeValue(first), SortSizeValue(second));
    case SORT_IP: return Order(SortAddressValue(first), SortAddressValue(second));
    default:
        return QString::fromStdWString(first).compare(QString::fromStdWString(second), Qt::CaseInsensitive);
    }
}

int CompareListText(int row1, int row2, const ListSortInfo& info)
{
    if (!info.list)
        return 0;
    const int result = CompareCellTexts(info.list->GetItemText(row1, info.column),
                                        info.list->GetItemText(row2, info.column), info.type);
    return info.ascending ? result : -result;
}

int CompareListItems(intptr_t data1, intptr_t data2, const ListSortInfo& info)
{
    const int row1 = RowOf(data1, info);
    const int row2 = RowOf(data2, info);
    // info.ascending is not applied to this result, so the comparison must handle the direction
    // itself.
    if (info.compare) {
        const int result = info.compare(row1, row2, info);
        if (result != 0)
            return result;
    }
    return CompareListText(row1, row2, info);
}

void SortListView(ListSortInfo& info)
{
    if (!info.list)
        return;
    // Item data should be unique: emplace keeps the first row, so items with equal data are
    // compared as that same row.
    if (info.rows.empty()) {
        for (int row = 0; row < info.list->GetItemCount(); ++row)
            info.rows.emplace(info.list->GetItemData(row), row);
    }
    info.list->SortItems([&info](intptr_t a, intptr_t b) { return CompareListItems(a, b, info); });
    info.rows.clear(); // the rows moved
}
