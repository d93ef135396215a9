// A reply's first line as the console link reads it, and the count it announces. What a
// builder writes from the text read must read back as that text, as far as the code page
// carries it (a byte it leaves undefined reads as U+FFFD and is written as "?").
#include <cstdint>
#include <string>

#include "billing/ReplyForms.h"
#include "fuzz/FuzzSupport.h"

namespace {

std::wstring LineEndsAsBlanks(std::wstring text)
{
    for (wchar_t& c : text) {
        if (c == L'\r' || c == L'\n') {
            c = L' ';
        }
    }
    return text;
}

// The line up to and with its first line end, as the link hands it on.
std::string_view FirstLine(std::string_view reply)
{
    const size_t end = reply.find("\r\n");
    return end == std::string_view::npos ? reply : reply.substr(0, end + 2);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view line = fuzz::Bytes(data, size);
    const ReplyHead head = ReadReplyHead(line);
    FUZZ_EXPECT(head.success == (!line.empty() && line.front() == '+'));
    FUZZ_EXPECT(head.text.empty() || (head.text.front() != L'\r' && head.text.front() != L'\n'));
    FUZZ_EXPECT(head.text.empty() || (head.text.back() != L'\r' && head.text.back() != L'\n'));

    if (const std::optional<int> count = ReadReplyCount(head.text)) {
        FUZZ_EXPECT(*count >= 0);
        FUZZ_EXPECT(ReadReplyCount(std::to_wstring(*count)) == count);
    }

    const ReplyHead again = ReadReplyHead(FirstLine(BuildResultReply(head.success, head.text)));
    FUZZ_EXPECT(again.success == head.success);
    FUZZ_EXPECT(platform::ToAnsi(again.text) == platform::ToAnsi(LineEndsAsBlanks(head.text)));

    const std::wstring text = fuzz::Text(data, size);
    (void)ReadReplyCount(text);
    const std::vector<std::wstring> lines(text.size() % 64, text);
    FUZZ_EXPECT(ReadReplyCount(ReadReplyHead(FirstLine(BuildListReply(lines))).text) ==
                static_cast<int>(lines.size()));
    return 0;
}
