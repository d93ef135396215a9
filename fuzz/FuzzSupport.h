#pragma once
// What the fuzz targets share: the input as bytes or text, a check whose failure stops the run
// like a crash (libFuzzer keeps the input), and a private folder for targets that read files.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "platform/TextCodec.h"

#define FUZZ_EXPECT(condition)                                                                     \
    do {                                                                                           \
        if (!(condition)) {                                                                        \
            std::fprintf(stderr, "%s:%d: invariant broken: %s\n", __FILE__, __LINE__, #condition); \
            std::abort();                                                                          \
        }                                                                                          \
    } while (false)

namespace fuzz {

inline std::string_view Bytes(const uint8_t* data, size_t size)
{
    return {reinterpret_cast<const char*>(data), size};
}

inline std::wstring Text(const uint8_t* data, size_t size)
{
    return platform::FromUtf8(Bytes(data, size));
}

inline bool HasControlCharacter(std::wstring_view text)
{
    for (const wchar_t c : text) {
        if (static_cast<uint32_t>(c) < 0x20) {
            return true;
        }
    }
    return false;
}

// The text up to its first NUL: what survives a C string on the way.
inline std::wstring UpToNul(std::wstring text)
{
    text.resize(std::wcslen(text.c_str()));
    return text;
}

// A folder of this process under TMPDIR, removed when the run ends normally (a crashed run
// leaves it for a look).
class TempFolder {
public:
    static const std::filesystem::path& Path()
    {
        static const TempFolder folder;
        return folder.path_;
    }

private:
    TempFolder()
    {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/vantrel-fuzz-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr) {
            std::perror("mkdtemp");
            std::abort();
        }
        path_ = pattern;
    }
    ~TempFolder()
    {
        std::error_code error;
        std::filesystem::remove_all(path_, error);
    }

    std::filesystem::path path_;
};

// Replaces the file's contents with the bytes; false when the file cannot be written.
[[nodiscard]] inline bool WriteFile(const std::filesystem::path& path, std::string_view bytes)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return file.good();
}

} // namespace fuzz
