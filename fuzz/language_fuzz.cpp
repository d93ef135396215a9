// A fuzzed language list and translation file in a language folder of their own: every
// reader survives them, and no list entry can name a translation file outside the folder.
#include <fuzzer/FuzzedDataProvider.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cstdint>

#include "framework/Translation.h"
#include "fuzz/FuzzSupport.h"
#include "platform/IniFile.h"
#include "platform/ProgramPath.h"

namespace {

constexpr size_t kMaxCodes = 8;
constexpr size_t kMaxTexts = 16;

const std::filesystem::path& LanguageFolder()
{
    static const std::filesystem::path folder = [] {
        platform::OverrideExecutablePath((fuzz::TempFolder::Path() / "vantrel").wstring());
        return std::filesystem::path(GetLanguageFolder());
    }();
    return folder;
}

// Each version gets its own modification time, so the file caches never take one input's
// file for another's.
void WriteVersion(const std::filesystem::path& path, std::string_view bytes)
{
    static time_t version = 1;
    if (!fuzz::WriteFile(path, bytes)) {
        return; // a name the file system refuses
    }
    const timespec times[2] = {{version, 0}, {version, 0}};
    ++version;
    FUZZ_EXPECT(::utimensat(AT_FDCWD, path.c_str(), times, 0) == 0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider input(data, size);
    const std::string list = input.ConsumeRandomLengthString(4096);
    const std::string translations = input.ConsumeRemainingBytesAsString();

    const std::filesystem::path& folder = LanguageFolder();
    std::error_code error;
    std::filesystem::remove_all(folder, error);
    std::filesystem::create_directories(folder);
    WriteVersion(folder / "Language.xml", list);

    std::vector<std::wstring> codes = {L"ENU"};
    for (const std::wstring& name : GetLanguageNames()) {
        if (codes.size() < kMaxCodes) {
            codes.push_back(GetLanguageCodeByName(name));
        }
    }
    for (const std::wstring& code : codes) {
        const std::wstring fileName = GetLanguageFileName(code);
        FUZZ_EXPECT(!fileName.empty() && fileName != L"." && fileName != L".." &&
                    fileName.find(L'/') == std::wstring::npos);
        (void)GetLanguageNameByCode(code);
        const std::filesystem::path file = folder / platform::ToUtf8(fileName);
        WriteVersion(file, translations);
        std::vector<std::wstring> texts = {L"Cost %.2f Change %.2f.", L"Line one\r\nLine two"};
        for (const std::wstring& line : platform::ReadIniSection(platform::FromUtf8(file.string()), L"Language")) {
            if (texts.size() < kMaxTexts) {
                texts.push_back(line.substr(0, line.find(L'=')));
            }
        }
        for (const std::wstring& text : texts) {
            (void)TranslateTo(text, code);
        }
        if (SetLanguageCode(code)) {
            (void)RetranslateText(texts.back(), codes.front());
        }
    }
    return 0;
}
