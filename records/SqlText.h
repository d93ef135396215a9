#pragma once
// SQL text that the program itself wrote. Values never become part of it: they are bound as
// statement parameters. Only string literals convert implicitly, so outside text cannot be
// passed where SQL is expected.
#include <cstddef>
#include <string_view>

class SqlText {
public:
    template <size_t N>
    consteval SqlText(const wchar_t (&text)[N]) // NOLINT(google-explicit-constructor)
        : text_(text, N - 1), literal_(true)
    {
    }

    // Text put together from the program's own fixed table and column lists (identifiers
    // cannot be bound). Never for text that came from outside.
    static SqlText FromFixedNames(std::wstring_view text) { return SqlText(text); }

    std::wstring_view View() const { return text_; }
    // The literal's own storage, which names its prepared statements; null for put-together text.
    const wchar_t* LiteralKey() const { return literal_ ? text_.data() : nullptr; }

private:
    explicit SqlText(std::wstring_view text) : text_(text) {}

    std::wstring_view text_;
    bool literal_ = false;
};
