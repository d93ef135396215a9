#pragma once
// Reading the shared settings of table_config as numbers.
#include <string>

class CppSQLite3DB;

// The leading integer of the entry's value (text that is no number reads 0), or the fallback
// when the key has no row or the database cannot be read.
int ReadConfigInt(CppSQLite3DB& db, const std::wstring& key, int fallback);
