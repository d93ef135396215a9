// A request line as the service reads it: its command word, then the argument text in each form
// a handler reads it. No form may hand a control character on.
#include <algorithm>
#include <cstdint>

#include "billing/CommandCatalogue.h"
#include "billing/RequestArguments.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view line = fuzz::Bytes(data, size);
    const std::optional<CommandWord> word = MatchCommandWord(line);
    std::wstring argument;
    if (word) {
        // A match requires a blank right after the word, so a line that ends with the word itself
        // must not match.
        const std::string_view text = CommandWordText(*word);
        FUZZ_EXPECT(line.size() > text.size() && line[text.size()] == ' ');
        argument = ExtractArgumentText(line, *word);
        FUZZ_EXPECT(argument.empty() || (argument.front() != L'\r' && argument.front() != L'\n'));
        FUZZ_EXPECT(argument.empty() || (argument.back() != L'\r' && argument.back() != L'\n'));
    } else {
        // Without a command word the whole input serves as the argument, so the readers below also
        // meet line ends and other control characters that ExtractArgumentText might have removed.
        argument = fuzz::Text(data, size);
    }

    const std::vector<std::wstring> fields = SplitArgumentFields(argument);
    const size_t tabs = static_cast<size_t>(std::count(argument.begin(), argument.end(), L'\t'));
    // Empty fields count: "a", two tabs and "b" make three fields, the middle one empty. Only an
    // empty argument gives no field at all.
    FUZZ_EXPECT(fields.size() == (argument.empty() ? 0 : tabs + 1));
    for (const std::wstring& field : fields) {
        FUZZ_EXPECT(!fuzz::HasControlCharacter(field));
    }
    const RequestFields request(argument);
    FUZZ_EXPECT(request.size() == fields.size());
    for (size_t i = 0; i < fields.size(); ++i) {
        FUZZ_EXPECT(request[i] == fields[i]);
    }
    // Reading one past the last field gives an empty text, so a handler can ask for a field the
    // request left out.
    FUZZ_EXPECT(request[fields.size()].empty());

    const AccountPair pair = SplitAccountPair(argument);
    FUZZ_EXPECT(!fuzz::HasControlCharacter(pair.account) && !fuzz::HasControlCharacter(pair.password));
    FUZZ_EXPECT(pair.account.find(L'|') == std::wstring::npos && pair.password.find(L'|') == std::wstring::npos);
    // A password never comes without an account; an account without a password is allowed.
    FUZZ_EXPECT(!pair.password.empty() ? !pair.account.empty() : true);

    for (const auto& [key, value] : ReadKeyValueArgument(argument)) {
        FUZZ_EXPECT(!fuzz::HasControlCharacter(key) && !fuzz::HasControlCharacter(value));
    }

    const std::wstring value = ReadValueArgument(argument);
    // Equal length means control characters are replaced one for one, not dropped: "a", tab, "b"
    // stays three characters long.
    FUZZ_EXPECT(value.size() == argument.size() && !fuzz::HasControlCharacter(value));
    return 0;
}
