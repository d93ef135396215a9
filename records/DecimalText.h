#pragma once
// Numbers kept as text: the leading decimal integer (with its sign) as the C library reads it,
// 0 for text that is no number, clamped to the range of int.
#include <string>

int ReadLeadingInt(const std::wstring& text);
