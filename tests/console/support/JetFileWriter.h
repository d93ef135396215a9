#pragma once
// Writes small Access (Jet 4) database files for the import tests: a catalog, the tables given
// with their columns, and their rows on as many data pages as they need. No indexes, no long
// values; only what the reader of the import has to find.
#include <cstdint>
#include <filesystem>
#include <string>
#include <variant>
#include <vector>

namespace jetfile {

enum class ColumnType : uint8_t {
    Byte = 0x02,
    Int = 0x03,
    LongInt = 0x04,
    Money = 0x05,
    Double = 0x07,
    DateTime = 0x08,
    Binary = 0x09,
    Text = 0x0a,
    Ole = 0x0b,
};

struct Column {
    std::string name;
    ColumnType type = ColumnType::Text;
    int textChars = 50; // Text and Binary: the most characters (bytes for Binary)
};

struct Null {};
// A date is given as days since 1899-12-30 (a Double value on a DateTime column); money as its
// amount (a Double value on a Money column); texts in UTF-8, written as UTF-16LE.
using Value = std::variant<Null, int64_t, double, std::string>;
using Row = std::vector<Value>;

struct Table {
    std::string name;
    std::vector<Column> columns;
    std::vector<Row> rows;
};

// Days since 1899-12-30 of the calendar day.
[[nodiscard]] double DateValue(int year, int month, int day);

[[nodiscard]] std::vector<uint8_t> JetFileBytes(const std::vector<Table>& tables);
void WriteJetFile(const std::filesystem::path& file, const std::vector<Table>& tables);

} // namespace jetfile
