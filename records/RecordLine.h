#pragma once
// Record lines: the fields of one record in a fixed order, joined by one TAB each. Inside the
// program a line is wide text without its line end; the protocol converts the whole line to
// UTF-8 and ends it with CR LF where it meets the wire, and removes both again when it reads
// one. Each record type states its order once, as a RecordLayout, which both writes and
// parses its line.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

// The pieces of a text between TABs: n TABs give n + 1 fields (empty ones kept, also at both
// ends); the empty text gives no field at all.
[[nodiscard]] std::vector<std::wstring> SplitTabFields(std::wstring_view text);

// TAB, CR and LF each become a blank, so that no text can shift the fields of a record line or
// a request, or end a line early and forge the next one. Texts are cleaned so before they are
// stored or sent; the line writer cleans every text field again.
[[nodiscard]] std::wstring CleanRecordText(std::wstring_view text);

// Field readers: the leading decimal number of the field (after blanks, with its sign); a field
// that does not start with one reads as 0. Values beyond the type's range are clamped to it.
// Fractions take decimal notation only (digits, ".", exponent): never infinity or NaN.
[[nodiscard]] int ReadIntField(std::wstring_view field);
[[nodiscard]] int64_t ReadInt64Field(std::wstring_view field);
[[nodiscard]] float ReadFloatField(std::wstring_view field);

// The largest amount of money a field may carry, either sign; beyond it a value is no price,
// payment or balance of a café, only an attack on the books.
inline constexpr float kMoneyLimit = 1000000.0f;
// A member's balance stays below this either way: up to here a float keeps the cent.
inline constexpr float kBalanceLimit = 131072.0f;
inline constexpr std::wstring_view kBalanceRangeMessage =
    L"The balance must stay between -131072 and 131072.";
[[nodiscard]] inline bool IsMoneyInRange(float value)
{
    return value >= -kMoneyLimit && value <= kMoneyLimit;
}
[[nodiscard]] inline bool IsBalanceInRange(double value)
{
    return value > -kBalanceLimit && value < kBalanceLimit;
}

// Field writers: integers "%d", money and other fractions "%.2f", texts cleaned.
void AppendField(std::wstring& line, int value);
void AppendField(std::wstring& line, int64_t value);
void AppendField(std::wstring& line, float value);
void AppendField(std::wstring& line, const std::wstring& text);

inline void ReadField(std::wstring_view field, int& value)
{
    value = ReadIntField(field);
}
inline void ReadField(std::wstring_view field, int64_t& value)
{
    value = ReadInt64Field(field);
}
inline void ReadField(std::wstring_view field, float& value)
{
    value = ReadFloatField(field);
}
inline void ReadField(std::wstring_view field, std::wstring& text)
{
    text = field;
}

// The fields of a record type in the order of its line.
template <typename Record, typename... Types> class RecordLayout {
public:
    constexpr explicit RecordLayout(Types Record::*... fields) : fields_(fields...) {}

    static constexpr size_t kFieldCount = sizeof...(Types);

    [[nodiscard]] std::wstring Write(const Record& record) const
    {
        std::wstring line;
        std::apply(
            [&](auto... field) {
                size_t index = 0;
                const auto append = [&](const auto& value) {
                    if (index++ > 0) {
                        line.push_back(L'\t');
                    }
                    AppendField(line, value);
                };
                (append(record.*field), ...);
            },
            fields_);
        return line;
    }

    // 1 and the record filled from the line; 0 and the record untouched when the line has fewer
    // fields than the type. Further fields are ignored.
    [[nodiscard]] int Parse(std::wstring_view line, Record& record) const
    {
        const std::vector<std::wstring> pieces = SplitTabFields(line);
        if (pieces.size() < kFieldCount) {
            return 0;
        }
        std::apply(
            [&](auto... field) {
                size_t index = 0;
                (ReadField(pieces[index++], record.*field), ...);
            },
            fields_);
        return 1;
    }

private:
    std::tuple<Types Record::*...> fields_;
};
