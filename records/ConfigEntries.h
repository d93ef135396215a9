#pragma once
// Reading the shared settings of table_config as numbers.
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class CppSQLite3DB;

// The leading integer of the entry's value (text that is no number reads 0), or the fallback
// when the key has no row or the database cannot be read.
int ReadConfigInt(CppSQLite3DB& db, const std::wstring& key, int fallback);

// The values of the keys (matched as the key column does, ignoring ASCII case; the first row of
// a key wins), in their order, read from the local database with one statement; a key without
// a row gives none. None at all when the database cannot be read.
std::optional<std::vector<std::optional<std::wstring>>> ReadConfigTexts(CppSQLite3DB& db,
                                                                     std::span<const std::wstring_view> keys);

// The value of the entry in the local database; none when the key has no row.
[[nodiscard]] std::optional<std::wstring> ReadConfigText(const std::wstring& key);

// A multi-line setting as the one line a request carries: a line end (CR LF, LF or CR) becomes
// the two characters "\n" and a backslash becomes "\\". Decoding undoes it; a backslash before
// any other character (a text stored before the encoding) stays as it is.
[[nodiscard]] std::wstring EncodeLineEnds(std::wstring_view text);
[[nodiscard]] std::wstring DecodeLineEnds(std::wstring_view text);
