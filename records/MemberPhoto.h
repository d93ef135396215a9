#pragma once
// Member photos as files and bytes. The billing service reads a photo only from the Photos
// folder of its program folder, by a bare file name, so that no request can make it read any
// other file; the console reads the file its operator chose and sends the bytes.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// The most bytes a photo may have, on both ends of the protocol.
inline constexpr size_t kMaxPhotoBytes = 64 * 1024 * 1024;

inline constexpr const wchar_t* kPhotoNameRefused =
    L"The photo file must be a file name in the Photos folder.";

// The whole regular file (no link, device or pipe) of 1 to kMaxPhotoBytes bytes: 1; else 0
// with the bytes emptied.
int ReadFileToByteArray(std::vector<uint8_t>& bytes, const std::filesystem::path& file);

enum class PhotoFile { None, Read, Refused };

// The service's photo: None for an empty name or a missing or empty file, Refused for a name
// that is not a bare file name (a folder part, "." or ".."), else Read.
[[nodiscard]] PhotoFile ReadServicePhoto(const std::wstring& name, std::vector<uint8_t>& bytes);

// The console's photo: a bare file name from the Photos folder of its program folder, any
// other path as it is. 1 when bytes were read.
int ReadConsolePhoto(const std::wstring& path, std::vector<uint8_t>& bytes);
