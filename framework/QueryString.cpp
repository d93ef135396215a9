/*
 * Converts between key=value lists and a map, with percent-encoding over UTF-8 bytes. Building
 * goes from BuildQueryString through AppendQueryPair to AppendUrlEncoded, which all append to one
 * string. Parsing splits the text first and decodes each part afterwards, so an encoded "&" or "="
 * inside a value does not act as a separator.
 */
#include "framework/QueryString.h"

#include "framework/TextSplit.h"
#include "platform/TextCodec.h"

#include <vector>

namespace {

// Returns -1 for a character that is no hex digit, which UrlDecode uses to leave such a "%" alone.
int HexValue(char c)
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

} // namespace

std::wstring UrlEncode(std::wstring_view text)
{
    std::wstring encoded;
    AppendUrlEncoded(encoded, text);
    return encoded;
}

void AppendUrlEncoded(std::wstring& encoded, std::wstring_view text)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    for (const char byte : platform::ToUtf8(text)) {
        // Where char is signed, a byte above 0x7F would be negative and index outside kDigits. "é"
        // is the bytes C3 A9 and becomes "%C3%A9".
        const auto b = static_cast<unsigned char>(byte);
        if (b == ' ') {
            encoded += L'+';
        } else if ((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || b == '-' ||
                   b == '.' || b == '_') {
            encoded += static_cast<wchar_t>(b);
        } else {
            encoded += L'%';
            encoded += static_cast<wchar_t>(kDigits[b >> 4]);
            encoded += static_cast<wchar_t>(kDigits[b & 0x0F]);
        }
    }
}

std::wstring UrlDecode(std::wstring_view text)
{
    // Encoded text is ASCII; characters given literally keep their UTF-8 bytes and so come
    // back as they were.
    const std::string bytes = platform::ToUtf8(text);
    std::string decoded;
    decoded.reserve(bytes.size());
    for (size_t i = 0; i < bytes.size(); ++i) {
        char c = bytes[i];
        // Each input character is looked at once: "%2B" gives a plus that is not turned into a
        // blank afterwards.
        if (c == '+') {
            c = ' ';
        } else if (c == '%' && i + 2 < bytes.size() && HexValue(bytes[i + 1]) >= 0 &&
                   HexValue(bytes[i + 2]) >= 0) {
            // "%41" gives 4 * 16 + 1 = 65, the letter "A"; the two digits are then skipped.
            c = static_cast<char>(HexValue(bytes[i + 1]) * 16 + HexValue(bytes[i + 2]));
            i += 2;
        }
        if (c == '\0') {
            break;
        }
        decoded += c;
    }
    return platform::FromUtf8(decoded);
}

void ParseQueryString(std::wstring_view text, QueryMap& map)
{
    // The text must not view a string held in this map, as clearing destroys it before it is read.
    map.clear();
    std::wstring joined;
    joined.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // CR LF pairs are dropped, which rejoins a list broken over lines; a lone CR or LF is
        // kept.
        if (text[i] == L'\r' && i + 1 < text.size() && text[i + 1] == L'\n') {
            ++i;
        } else {
            joined += text[i];
        }
    }
    for (const std::wstring_view pair : SplitSkippingEmpty(joined, L'&')) {
        const std::vector<std::wstring_view> parts = SplitSkippingEmpty(pair, L'=');
        if (parts.empty()) {
            continue;
        }
        // A key without a value is stored with an empty one, not left out.
        map[UrlDecode(parts[0])] = parts.size() > 1 ? UrlDecode(parts[1]) : std::wstring();
    }
}

std::wstring BuildQueryString(const QueryMap& map)
{
    std::wstring text;
    // The map iterates in key order, so equal maps give equal texts.
    for (const auto& [key, value] : map) {
        AppendQueryPair(text, key, value);
    }
    return text;
}

void AppendQueryPair(std::wstring& text, std::wstring_view key, std::wstring_view value)
{
    // Text already present counts as earlier pairs, so a caller can extend a list by repeated
    // calls.
    if (!text.empty()) {
        text += L'&';
    }
    AppendUrlEncoded(text, key);
    text += L'=';
    AppendUrlEncoded(text, value);
}
