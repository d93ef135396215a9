#pragma once
// The rows of another café's member table as the customer import reads them: one row at a
// time, each column read by name as the kind of value the import wants. A reader returns false
// when the column is missing or holds another kind of value; the destination is then unchanged.
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

class CustomerRecordSource {
public:
    virtual ~CustomerRecordSource() = default;

    [[nodiscard]] virtual bool IsEof() const = 0;
    // False when there is no further row.
    virtual bool MoveNext() = 0;
    // How many rows the table says it holds (for progress only).
    [[nodiscard]] virtual int RowCount() const = 0;

    // Texts give themselves, integers their digits, booleans "True" or "False"; null and every
    // other kind give an empty text.
    [[nodiscard]] virtual bool GetFieldText(std::wstring_view column, std::wstring& value) = 0;
    // Null gives 0; texts must hold a whole number.
    [[nodiscard]] virtual bool GetFieldInt(std::wstring_view column, int& value) = 0;
    // Null gives 0; only a currency column can be read so.
    [[nodiscard]] virtual bool GetFieldCurrency(std::wstring_view column, double& value) = 0;
    // Null gives no date; only a date column can be read so.
    [[nodiscard]] virtual bool GetFieldDate(std::wstring_view column,
                                            std::optional<std::chrono::year_month_day>& value) = 0;
};
