/*
 * Splits a process report with one helper used at two levels, first at "|" and then at ";", and
 * joins ids into the text of a request. An id that cannot be read becomes 0 in PidOf, and
 * ProcessIdList leaves it out.
 */
#include "console/processes/ProcessList.h"

#include <algorithm>

#include "records/RecordLine.h"

namespace {

// The non-empty pieces of the text between the separators.
std::vector<std::wstring_view> Pieces(std::wstring_view text, wchar_t separator)
{
    std::vector<std::wstring_view> pieces;
    while (!text.empty()) {
        const size_t end = std::min(text.find(separator), text.size());
        if (end > 0)
            pieces.push_back(text.substr(0, end));
        // Steps over the separator as well. The last piece may have none: for "ab" end is 2, and
        // removing 3 would run past the text.
        text.remove_prefix(std::min(end + 1, text.size()));
    }
    return pieces;
}

// Decimal digits only: a pid read from a cut or garbled entry must not end another process.
int PidOf(std::wstring_view text)
{
    if (text.empty() || text.size() > 10 || text.find_first_not_of(L"0123456789") != std::wstring_view::npos)
        return 0;
    return ReadIntField(text);
}

} // namespace

std::vector<ProcessEntry> ParseProcessList(std::wstring_view reply)
{
    std::vector<ProcessEntry> entries;
    for (const std::wstring_view entry : Pieces(reply, L'|')) {
        // Places are counted among the non-empty parts, so "12;;bob" gives the image bob and no
        // user.
        const std::vector<std::wstring_view> parts = Pieces(entry, L';');
        if (parts.empty())
            continue;
        ProcessEntry process;
        process.pidText = parts[0];
        process.pid = PidOf(parts[0]);
        if (parts.size() > 1)
            process.image = parts[1];
        if (parts.size() > 2)
            process.user = parts[2];
        entries.push_back(std::move(process));
    }
    return entries;
}

std::wstring ProcessIdList(const std::vector<int>& pids)
{
    std::wstring list;
    for (const int pid : pids) {
        if (pid > 0)
            list += std::to_wstring(pid) + L"|";
    }
    return list;
}
