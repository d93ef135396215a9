#pragma once
// Walking a text piece by piece: lines, NUL-separated blocks, search paths.
#include <string_view>

namespace platform {

// Calls visit(piece) for each piece between separators, empty pieces included, the last one
// also without a separator after it; nothing for an empty text. visit returns false to stop.
template <typename Visit>
void ForEachPiece(std::string_view text, char separator, Visit&& visit)
{
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find(separator, pos);
        if (end == std::string_view::npos)
            end = text.size();
        if (!visit(text.substr(pos, end - pos)))
            return;
        pos = end + 1;
    }
}

} // namespace platform
