/*
 * Cuts a text into views of the caller's characters without copying, so that text must outlive the
 * pieces; with ',' as separator, ",a,,b" gives "a" and "b".
 */
#include "framework/TextSplit.h"

std::vector<std::wstring_view> SplitSkippingEmpty(std::wstring_view text, wchar_t separator)
{
    std::vector<std::wstring_view> pieces;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find(separator, start);
        if (end == std::wstring_view::npos) {
            end = text.size();
        }
        if (end > start) {
            pieces.push_back(text.substr(start, end - start));
        }
        start = end + 1;
    }
    return pieces;
}
