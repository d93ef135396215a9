#pragma once
// Key=value lists: URL-encoded keys and values joined by "=", the pairs separated by "&"
// ("username=anna&balance=12.50"). Keys are case-sensitive; the order of pairs means nothing.
#include <map>
#include <string>
#include <string_view>

using QueryMap = std::map<std::wstring, std::wstring>;

// UTF-8 bytes; a blank as "+", letters, digits, "-", "." and "_" as themselves, every other
// byte as "%XX".
std::wstring UrlEncode(std::wstring_view text);
// UrlEncode of the text, appended.
void AppendUrlEncoded(std::wstring& out, std::wstring_view text);
// "%XX" (either case) and "+" decoded, the bytes read as UTF-8; a "%" without two hex digits
// stays as it is. A decoded NUL ends the text.
std::wstring UrlDecode(std::wstring_view text);
// Empties the map and fills it from a list; a later pair with the same key wins.
void ParseQueryString(std::wstring_view text, QueryMap& map);
std::wstring BuildQueryString(const QueryMap& map);
// Appends one encoded pair, after a "&" unless the text is empty.
void AppendQueryPair(std::wstring& text, std::wstring_view key, std::wstring_view value);
