#pragma once
// The argument text of a request line and the forms it is read in: TAB fields, an account
// pair, a key=value list, a single value. Every text read from a request has its control characters replaced
// by blanks, so that no CR, LF, TAB or NUL from the network reaches a stored text, a record
// line or a pushed line.
#include <string>
#include <string_view>
#include <vector>

#include "billing/CommandCatalogue.h"
#include "framework/QueryString.h"

// The rest of the line after the word and its blank, UTF-8 to wide (invalid bytes become
// U+FFFD), with CR and LF removed at both ends.
[[nodiscard]] std::wstring ExtractArgumentText(std::string_view line, CommandWord word);

// Each character below U+0020 becomes a blank.
[[nodiscard]] std::wstring ReplaceControlCharacters(std::wstring_view text);

// The TAB fields of the text (SplitTabFields), each with its control characters replaced.
[[nodiscard]] std::vector<std::wstring> SplitArgumentFields(std::wstring_view text);

// The fields of a request, safe to index past their end.
class RequestFields {
public:
    explicit RequestFields(std::wstring_view argumentText) : fields_(SplitArgumentFields(argumentText)) {}

    [[nodiscard]] size_t size() const { return fields_.size(); }
    // The field at the index; the empty text for a field the request does not carry.
    [[nodiscard]] const std::wstring& operator[](size_t index) const;

private:
    std::vector<std::wstring> fields_;
};

// "account|password": split at "|", empty tokens skipped; the first token is the account,
// the second the password (empty when missing), further tokens ignored.
struct AccountPair {
    std::wstring account;
    std::wstring password;
};
[[nodiscard]] AccountPair SplitAccountPair(std::wstring_view text);

// A key=value list; decoded keys and values have their control characters replaced as well.
[[nodiscard]] QueryMap ReadKeyValueArgument(std::wstring_view text);

// The whole argument text as one value.
[[nodiscard]] std::wstring ReadValueArgument(std::wstring_view text);
