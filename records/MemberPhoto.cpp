/*
 * Loads whole photo files into a byte vector for the two ends of the protocol. Both entry points
 * settle the path first, with IsBareFileName deciding whether a name goes under the Photos folder,
 * and then share ReadFileToByteArray for the checks and the read. They empty the vector before
 * anything else, so a failed call leaves no bytes of an earlier photo.
 */
#include "records/MemberPhoto.h"

#include <fstream>
#include <system_error>

#include "framework/Log.h"
#include "platform/TextCodec.h"

namespace {

std::filesystem::path PhotoFolder()
{
    return std::filesystem::path(platform::ToUtf8(GetExeFolder())) / "Photos";
}

bool IsBareFileName(const std::wstring& name)
{
    return !name.empty() && name != L"." && name != L".." &&
           name.find_first_of(L"/\\") == std::wstring::npos && name.find(L'\0') == std::wstring::npos;
}

} // namespace

int ReadFileToByteArray(std::vector<uint8_t>& bytes, const std::filesystem::path& file)
{
    bytes.clear();
    std::error_code error;
    // symlink_status looks at the link itself, where status would follow it and report its target
    // as a regular file.
    const std::filesystem::file_status status = std::filesystem::symlink_status(file, error);
    if (error || !std::filesystem::is_regular_file(status)) {
        return 0;
    }
    const uintmax_t size = std::filesystem::file_size(file, error);
    if (error || size == 0 || size > kMaxPhotoBytes) {
        return 0;
    }
    std::ifstream in(file, std::ios::binary);
    bytes.resize(static_cast<size_t>(size));
    // A file that shrank after its size was taken gives a short read, which fails here.
    if (!in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size))) {
        bytes.clear();
        return 0;
    }
    return 1;
}

PhotoFile ReadServicePhoto(const std::wstring& name, std::vector<uint8_t>& bytes)
{
    bytes.clear();
    if (name.empty()) {
        return PhotoFile::None;
    }
    if (!IsBareFileName(name)) {
        return PhotoFile::Refused;
    }
    return ReadFileToByteArray(bytes, PhotoFolder() / platform::ToUtf8(name)) == 1 ? PhotoFile::Read
                                                                                   : PhotoFile::None;
}

int ReadConsolePhoto(const std::wstring& path, std::vector<uint8_t>& bytes)
{
    bytes.clear();
    if (path.empty()) {
        return 0;
    }
    const std::filesystem::path file = IsBareFileName(path) ? PhotoFolder() / platform::ToUtf8(path)
                                                            : std::filesystem::path(platform::ToUtf8(path));
    return ReadFileToByteArray(bytes, file);
}
