/*
 * Turns the text after a command word into cleaned arguments: tab-separated fields, an account
 * pair, key-value pairs or a single value. ExtractArgumentText only decodes and trims; the readers
 * replace control characters, after splitting or parsing.
 */
#include "billing/RequestArguments.h"

#include "framework/TextSplit.h"
#include "platform/TextCodec.h"
#include "records/RecordLine.h"

std::wstring ExtractArgumentText(std::string_view line, CommandWord word)
{
    // One more than the word's length skips the separator; a line with nothing after it gives an
    // empty text.
    const size_t start = CommandWordText(word).size() + 1;
    std::wstring text = platform::FromUtf8(line.size() > start ? line.substr(start) : std::string_view{});
    // Only CR and LF are trimmed, so tabs at the ends survive and empty outer fields keep their
    // positions.
    const size_t first = text.find_first_not_of(L"\r\n");
    if (first == std::wstring::npos)
        return {};
    const size_t last = text.find_last_not_of(L"\r\n");
    return text.substr(first, last - first + 1);
}

std::wstring ReplaceControlCharacters(std::wstring_view text)
{
    std::wstring clean(text);
    for (wchar_t& c : clean) {
        if (static_cast<uint32_t>(c) < 0x20)
            c = L' ';
    }
    return clean;
}

std::vector<std::wstring> SplitArgumentFields(std::wstring_view text)
{
    // The split comes first: a tab is below 0x20 and would become a blank in the cleaning.
    std::vector<std::wstring> fields = SplitTabFields(text);
    for (std::wstring& field : fields)
        field = ReplaceControlCharacters(field);
    return fields;
}

const std::wstring& RequestFields::operator[](size_t index) const
{
    // Static, so the returned reference stays valid for an index past the end.
    static const std::wstring missing;
    return index < fields_.size() ? fields_[index] : missing;
}

AccountPair SplitAccountPair(std::wstring_view text)
{
    const std::vector<std::wstring_view> tokens = SplitSkippingEmpty(text, L'|');
    AccountPair pair;
    if (!tokens.empty())
        pair.account = ReplaceControlCharacters(tokens[0]);
    if (tokens.size() > 1)
        pair.password = ReplaceControlCharacters(tokens[1]);
    return pair;
}

QueryMap ReadKeyValueArgument(std::wstring_view text)
{
    QueryMap decoded;
    ParseQueryString(text, decoded);
    QueryMap clean;
    for (const auto& [key, value] : decoded)
        clean[ReplaceControlCharacters(key)] = ReplaceControlCharacters(value);
    return clean;
}

std::wstring ReadValueArgument(std::wstring_view text)
{
    return ReplaceControlCharacters(text);
}
