// Settings read from a fuzzed ini file: the readers survive any bytes, and writing one key
// changes nothing but that key: every other section reads as before, the key reads back, and
// deleting it again leaves the key missing. A fuzzed section, key and value, when the writer
// takes them, read back as written and leave the other sections as they were.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>

#include "fuzz/FuzzSupport.h"
#include "platform/IniFile.h"

namespace {

// The sections read: fixed names and the first bracketed name of the file.
std::vector<std::wstring> SectionNames(std::string_view content)
{
    std::vector<std::wstring> names = {L"Settings", L"Language", L""};
    const size_t open = content.find('[');
    const size_t close = open == std::string_view::npos ? open : content.find(']', open);
    if (close != std::string_view::npos) {
        names.push_back(platform::FromUtf8(content.substr(open + 1, close - open - 1)));
    }
    return names;
}

std::wstring Trimmed(const std::wstring& text)
{
    const size_t first = text.find_first_not_of(L" \t");
    return first == std::wstring::npos ? std::wstring() : text.substr(first, text.find_last_not_of(L" \t") - first + 1);
}

// Section names compare trimmed and without regard to ASCII case.
bool SameSection(const std::wstring& a, const std::wstring& b)
{
    const auto fold = [](std::wstring text) {
        for (wchar_t& c : text) {
            c = (c >= L'A' && c <= L'Z') ? static_cast<wchar_t>(c - L'A' + L'a') : c;
        }
        return text;
    };
    return fold(Trimmed(a)) == fold(Trimmed(b));
}

using SectionLines = std::vector<std::pair<std::wstring, std::vector<std::wstring>>>;

SectionLines ReadSections(const std::wstring& file, const std::vector<std::wstring>& names)
{
    SectionLines sections;
    for (const std::wstring& name : names) {
        sections.emplace_back(name, platform::ReadIniSection(file, name));
    }
    return sections;
}

// Every section read before reads the same, but for the one written.
void ExpectOtherSectionsKept(const std::wstring& file, const SectionLines& before, const std::wstring& written)
{
    for (const auto& [section, lines] : before) {
        FUZZ_EXPECT(SameSection(section, written) || platform::ReadIniSection(file, section) == lines);
    }
}

// The value as a reader gets it back: trimmed, and without a pair of matching quotes.
std::wstring AsRead(const std::wstring& value)
{
    const std::wstring trimmed = Trimmed(value);
    if (trimmed.size() >= 2 && (trimmed.front() == L'"' || trimmed.front() == L'\'') &&
        trimmed.back() == trimmed.front()) {
        return trimmed.substr(1, trimmed.size() - 2);
    }
    return trimmed;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider input(data, size);
    const std::wstring fuzzedSection = platform::FromUtf8(input.ConsumeRandomLengthString(64));
    const std::wstring fuzzedKey = platform::FromUtf8(input.ConsumeRandomLengthString(64));
    const std::wstring fuzzedValue = platform::FromUtf8(input.ConsumeRandomLengthString(128));
    const std::string fileBytes = input.ConsumeRemainingBytesAsString();
    const std::string_view content = fileBytes;
    const std::filesystem::path path = fuzz::TempFolder::Path() / "fuzz.ini";
    FUZZ_EXPECT(fuzz::WriteFile(path, content));
    const std::wstring file = path.wstring();

    const std::vector<std::wstring> names = SectionNames(content);
    const SectionLines before = ReadSections(file, names);
    for (const auto& [section, lines] : before) {
        for (const std::wstring& line : lines) {
            const std::wstring key = line.substr(0, line.find(L'='));
            (void)platform::ReadIniString(file, section, key, L"fallback");
            (void)platform::ReadIniInt(file, section, key, -1);
        }
    }

    FUZZ_EXPECT(platform::WriteIniString(file, L"FuzzWrite", L"Key", L"written value"));
    FUZZ_EXPECT(platform::ReadIniString(file, L"fuzzwrite", L"KEY") == L"written value");
    ExpectOtherSectionsKept(file, before, L"FuzzWrite");
    FUZZ_EXPECT(platform::DeleteIniKey(file, L"FuzzWrite", L"Key"));
    // A file may hold the key twice in the section: the second then shows.
    const std::wstring after = platform::ReadIniString(file, L"FuzzWrite", L"Key", L"missing");
    FUZZ_EXPECT(after != L"written value" || content.find("written value") != std::string_view::npos);
    ExpectOtherSectionsKept(file, before, L"FuzzWrite");

    const SectionLines beforeFuzzedWrite = ReadSections(file, names);
    if (platform::WriteIniString(file, fuzzedSection, fuzzedKey, fuzzedValue)) {
        FUZZ_EXPECT(platform::ReadIniString(file, fuzzedSection, fuzzedKey, L"missing") == AsRead(fuzzedValue));
        ExpectOtherSectionsKept(file, beforeFuzzedWrite, fuzzedSection);
    }
    return 0;
}
