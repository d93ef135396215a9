/*
 * Converts wide text to and from UTF-8, UTF-16 and one selectable single-byte code page. The
 * Unicode conversions share no state, walk their input once and put U+FFFD where it is malformed;
 * both encoders read through NextScalar. The code page conversions look characters up in a
 * finished table that AnsiTables publishes through an atomic pointer. Each of them loads that
 * pointer once, so a switch made meanwhile affects later calls and never mixes two pages in one
 * text. Wide characters are taken to hold a whole code point, as on Linux.
 */
#include "platform/TextCodec.h"

#include "platform/Immortal.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <unordered_map>

#include <iconv.h>

namespace platform {

namespace {

constexpr wchar_t kReplacement = 0xFFFD;
constexpr char32_t kMaxCodePoint = 0x10FFFF;

bool IsSurrogate(char32_t c)
{
    return c >= 0xD800 && c <= 0xDFFF;
}
bool IsHighSurrogate(char32_t c)
{
    return c >= 0xD800 && c <= 0xDBFF;
}
bool IsLowSurrogate(char32_t c)
{
    return c >= 0xDC00 && c <= 0xDFFF;
}

// Reads one code point of wide text, joining a UTF-16 surrogate pair that was carried in
// wide characters; anything that is no Unicode scalar value becomes U+FFFD.
char32_t NextScalar(std::wstring_view text, size_t& i)
{
    // Needs i < text.size() and moves it by one, or by two for a pair. D83D DE00 gives 0x10000 +
    // (0x3D << 10) + 0x200 = 0x1F600. A high half without its low half uses up only itself, so the
    // character after it is still read.
    const auto c = static_cast<char32_t>(text[i++]);
    if (IsHighSurrogate(c) && i < text.size() && IsLowSurrogate(static_cast<char32_t>(text[i]))) {
        const auto low = static_cast<char32_t>(text[i++]);
        return 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
    }
    if (IsSurrogate(c) || c > kMaxCodePoint) {
        return kReplacement;
    }
    return c;
}

// One byte-to-character table per code page, built once from iconv and never changed, so
// conversions need no lock and no iconv handle.
struct AnsiTable {
    std::string name;
    // Holds kReplacement for bytes the code page leaves undefined.
    std::array<wchar_t, 256> toWide{};
    // The reverse of toWide without kReplacement, so U+FFFD has no byte of its own.
    std::unordered_map<wchar_t, unsigned char> toByte;
    // Looked up per page because a page not based on ASCII has '?' elsewhere, 0x6F in EBCDIC for
    // instance.
    unsigned char question = '?';
};

// Returns the character of one byte, kReplacement for a byte the code page leaves undefined,
// or -1 when the byte does not stand for exactly one character (a multi-byte or stateful
// code page).
long DecodeOneByte(iconv_t cd, unsigned char byte)
{
    // Returns the converter to its initial state, so that the byte tried before cannot influence
    // this one.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char in = static_cast<char>(byte);
    char* inPtr = &in;
    size_t inLeft = 1;
    std::array<unsigned char, 16> out{};
    char* outPtr = reinterpret_cast<char*>(out.data());
    size_t outLeft = out.size();
    if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<size_t>(-1)) {
        // EILSEQ is an undefined byte, a normal gap in a single-byte page. Another error, such as
        // EINVAL for the first half of a two-byte character, rules the page out.
        return errno == EILSEQ ? static_cast<long>(kReplacement) : -1;
    }
    // Flush: a stateful code page may only now emit, or emit more.
    if (iconv(cd, nullptr, nullptr, &outPtr, &outLeft) == static_cast<size_t>(-1)) {
        return -1;
    }
    // One UTF-32 character is 4 bytes. With 0 the byte produced nothing by itself, with 8 it
    // produced two characters; neither fits a table with one entry per byte.
    if (out.size() - outLeft != 4) {
        return -1;
    }
    // Put together byte by byte, so the result does not depend on the machine's byte order.
    const char32_t c = static_cast<char32_t>(out[0]) | (static_cast<char32_t>(out[1]) << 8) |
                       (static_cast<char32_t>(out[2]) << 16) | (static_cast<char32_t>(out[3]) << 24);
    if (IsSurrogate(c) || c > kMaxCodePoint) {
        return -1;
    }
    return static_cast<long>(c);
}

std::unique_ptr<AnsiTable> BuildTable(const std::string& name)
{
    // iconv reads an empty name as the locale's own character set.
    if (name.empty()) {
        return nullptr;
    }
    // Naming the byte order keeps iconv from writing a byte order mark, which would spoil the
    // 4-byte count in DecodeOneByte.
    iconv_t cd = iconv_open("UTF-32LE", name.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        return nullptr;
    }
    auto table = std::make_unique<AnsiTable>();
    table->name = name;
    bool singleByte = true;
    for (int byte = 0; byte < 256 && singleByte; ++byte) {
        const long c = DecodeOneByte(cd, static_cast<unsigned char>(byte));
        if (c < 0) {
            singleByte = false;
            break;
        }
        table->toWide[static_cast<size_t>(byte)] = static_cast<wchar_t>(c);
    }
    iconv_close(cd);
    if (!singleByte) {
        return nullptr;
    }
    // The first byte of a character wins when a code page maps two bytes to one character.
    for (int byte = 255; byte >= 0; --byte) {
        const wchar_t c = table->toWide[static_cast<size_t>(byte)];
        if (c != kReplacement) {
            // Counting down does this: if 0x20 and 0xA0 both gave a space, 0xA0 would be stored
            // first and then replaced by 0x20.
            table->toByte[c] = static_cast<unsigned char>(byte);
        }
    }
    if (const auto found = table->toByte.find(L'?'); found != table->toByte.end()) {
        table->question = found->second;
    }
    return table;
}

// Latin-1, for a system without the default code page's converter.
std::unique_ptr<AnsiTable> BuildLatin1Table()
{
    auto table = std::make_unique<AnsiTable>();
    table->name = "ISO-8859-1";
    for (int byte = 0; byte < 256; ++byte) {
        // In Latin-1 the byte value is the code point, so this table needs no converter.
        table->toWide[static_cast<size_t>(byte)] = static_cast<wchar_t>(byte);
        table->toByte[static_cast<wchar_t>(byte)] = static_cast<unsigned char>(byte);
    }
    return table;
}

// Keeps the tables built so far and the choice of the current one. Select works under the mutex;
// Current takes no lock, because a published table is not changed again.
class AnsiTables {
public:
    AnsiTables()
    {
        // No lock is needed here: other threads cannot reach the object before its constructor
        // ends. With the Latin-1 fallback below, current_ is never null afterwards.
        const AnsiTable* table = FindOrBuild("WINDOWS-1252");
        if (table == nullptr) {
            auto latin1 = BuildLatin1Table();
            table = latin1.get();
            built_.emplace(latin1->name, std::move(latin1));
        }
        current_.store(table, std::memory_order_release);
    }

    static AnsiTables& Instance()
    {
        // Built at first use; C++ makes other threads that arrive meanwhile wait until it is
        // complete.
        static Immortal<AnsiTables> tables;
        return *tables;
    }

    // The acquire pairs with the release in Select and the constructor, so whoever sees the
    // pointer also sees the filled table.
    const AnsiTable& Current() const { return *current_.load(std::memory_order_acquire); }

    bool Select(const std::string& name)
    {
        // Held over lookup and build, so two threads asking for the same new name cannot both
        // build it.
        const std::lock_guard lock(mutex_);
        const AnsiTable* table = FindOrBuild(name);
        if (table == nullptr) {
            return false;
        }
        current_.store(table, std::memory_order_release);
        return true;
    }

private:
    // Tables stay alive for the life of the process: readers hold plain pointers to them.
    const AnsiTable* FindOrBuild(const std::string& name)
    {
        // Select calls this with mutex_ held. The key is the name exactly as given, so an alias of
        // a known page gets a table of its own, and a name that failed is tried again on the next
        // call.
        if (const auto found = built_.find(name); found != built_.end()) {
            return found->second.get();
        }
        auto table = BuildTable(name);
        if (!table) {
            return nullptr;
        }
        // Taken before the move; the table itself stays at its address on the heap when the map
        // takes ownership.
        const AnsiTable* result = table.get();
        built_.emplace(name, std::move(table));
        return result;
    }

    std::mutex mutex_;
    std::map<std::string, std::unique_ptr<AnsiTable>> built_;
    std::atomic<const AnsiTable*> current_{nullptr};
};

void AppendUtf8(std::string& out, char32_t c)
{
    // Expects a value from NextScalar and does not check it again. U+20AC falls in the third
    // range: 0xE0 | 2, 0x80 | 0x02, 0x80 | 0x2C, which is E2 82 AC.
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

} // namespace

std::wstring FromUtf8(std::string_view bytes)
{
    std::wstring text;
    // Enough for any input, as a byte never yields more than one character.
    text.reserve(bytes.size());
    size_t i = 0;
    const size_t n = bytes.size();
    auto at = [&](size_t k) { return static_cast<unsigned char>(bytes[k]); };
    while (i < n) {
        const unsigned char b = at(i);
        if (b < 0x80) {
            text += static_cast<wchar_t>(b);
            ++i;
            continue;
        }
        // Length and the allowed range of the second byte, which rules out overlong forms,
        // surrogates and values above U+10FFFF. A bad sequence gives one U+FFFD for its
        // longest valid beginning.
        size_t length = 0;
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        char32_t c = 0;
        if (b >= 0xC2 && b <= 0xDF) {
            length = 2;
            c = b & 0x1F;
        } else if (b >= 0xE0 && b <= 0xEF) {
            length = 3;
            c = b & 0x0F;
            if (b == 0xE0) {
                low = 0xA0;
            } else if (b == 0xED) {
                // ED A0 would begin a surrogate. ED A0 80 therefore fails at its second byte and
                // gives three U+FFFD, one for each byte.
                high = 0x9F;
            }
        } else if (b >= 0xF0 && b <= 0xF4) {
            length = 4;
            c = b & 0x07;
            if (b == 0xF0) {
                low = 0x90;
            } else if (b == 0xF4) {
                high = 0x8F;
            }
        } else {
            // A continuation byte without a start, or one of C0, C1 and F5 to FF, which begin no
            // valid sequence.
            text += kReplacement;
            ++i;
            continue;
        }
        size_t k = 1;
        // k counts the bytes accepted so far. The loop also ends when the input runs out, so a
        // sequence cut off at the end becomes one U+FFFD.
        for (; k < length && i + k < n; ++k) {
            const unsigned char next = at(i + k);
            const unsigned char lo = k == 1 ? low : 0x80;
            const unsigned char hi = k == 1 ? high : 0xBF;
            if (next < lo || next > hi) {
                break;
            }
            c = (c << 6) | (next & 0x3F);
        }
        if (k == length) {
            text += static_cast<wchar_t>(c);
        } else {
            text += kReplacement;
        }
        // The byte that did not fit is not skipped: for E2 82 41 k is 2, one U+FFFD is written and
        // 41 is then read as "A". As k is at least 1, the loop always advances.
        i += k;
    }
    return text;
}

std::string ToUtf8(std::wstring_view text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        // NextScalar moves i, which is why the loop has no step of its own.
        AppendUtf8(out, NextScalar(text, i));
    }
    return out;
}

std::u16string ToUtf16(std::wstring_view text)
{
    std::u16string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const char32_t c = NextScalar(text, i);
        if (c >= 0x10000) {
            // The reverse of the joining in NextScalar: 0x1F600 less 0x10000 is 0xF600, whose
            // upper bits 0x3D give D83D and whose lower ten bits 0x200 give DE00.
            out += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
            out += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            out += static_cast<char16_t>(c);
        }
    }
    return out;
}

std::wstring FromUtf16(std::u16string_view text)
{
    std::wstring out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char32_t c = text[i];
        if (IsHighSurrogate(c) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
            out += static_cast<wchar_t>(0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00));
            // Steps over the low half, which has just been used; the loop itself steps over the
            // high one.
            ++i;
        } else if (IsSurrogate(c)) {
            out += kReplacement;
        } else {
            out += static_cast<wchar_t>(c);
        }
    }
    return out;
}

std::string ToAnsi(std::wstring_view text)
{
    const AnsiTable& table = AnsiTables::Instance().Current();
    std::string out;
    out.reserve(text.size());
    for (const wchar_t c : text) {
        // Looks at wide characters one at a time, so a surrogate pair carried in two of them
        // becomes two question marks. U+FFFD from an undefined byte also comes back as '?', not as
        // that byte.
        const auto found = table.toByte.find(c);
        out += static_cast<char>(found != table.toByte.end() ? found->second : table.question);
    }
    return out;
}

std::wstring FromAnsi(std::string_view bytes)
{
    const AnsiTable& table = AnsiTables::Instance().Current();
    std::wstring out;
    out.reserve(bytes.size());
    for (const char b : bytes) {
        // char may be signed: without the cast, byte 0xE9 would be a negative index.
        out += table.toWide[static_cast<unsigned char>(b)];
    }
    return out;
}

bool SetAnsiCodePage(const std::string& iconvName)
{
    // Holds for the whole process, for conversions that start after it.
    return AnsiTables::Instance().Select(iconvName);
}

std::string GetAnsiCodePage()
{
    // The name as it was given to SetAnsiCodePage, or "ISO-8859-1" while the built-in fallback is
    // in use.
    return AnsiTables::Instance().Current().name;
}

} // namespace platform
