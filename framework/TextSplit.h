#pragma once
// Splitting texts at one separator character.
#include <string_view>
#include <vector>

// The non-empty pieces between separators, as strtok gives them: runs of separators and
// separators at either end give no empty piece.
std::vector<std::wstring_view> SplitSkippingEmpty(std::wstring_view text, wchar_t separator);
