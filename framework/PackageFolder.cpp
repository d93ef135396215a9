/*
 * Keeps downloaded packages in one folder and works on them relative to its open descriptor.
 * PackageFileName turns an address into a plain file name, and the other methods take such names
 * without checking them again. A new package is written to a ".part" file from Create and gets its
 * final name in Commit, so a half-written file never stands under that name.
 */
#include "framework/PackageFolder.h"

#include "framework/Log.h"
#include "platform/LastError.h"
#include "platform/TextCodec.h"

#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr const char* kPartSuffix = ".part";
constexpr const char* kSignatureSuffix = ".sig";

bool IsNameCharacter(wchar_t c)
{
    return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9') || c == L'.' ||
           c == L'_' || c == L'-';
}

} // namespace

std::optional<std::string> PackageFileName(std::wstring_view url)
{
    const size_t slash = url.rfind(L'/');
    const std::wstring_view name = slash == std::wstring_view::npos ? url : url.substr(slash + 1);
    // An address that ends in "/" leaves an empty name and is refused. One with a query, such as
    // "app.deb?x=1", fails the character check below.
    if (name.empty() || name == L"." || name == L"..")
        return std::nullopt;
    for (wchar_t c : name)
        if (!IsNameCharacter(c))
            return std::nullopt;
    return platform::ToUtf8(std::wstring(name));
}

std::optional<PackageFolder> PackageFolder::Open(const std::wstring& path)
{
    if (!CreateFolder(path))
        return std::nullopt;
    platform::UniqueFd folder(
        ::open(platform::ToUtf8(path).c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder.valid()) {
        platform::SetLastErrorFromErrno();
        return std::nullopt;
    }
    return PackageFolder(std::move(folder));
}

bool PackageFolder::IsPresent(const std::string& name, uint64_t size) const
{
    struct stat info {};
    // A link is looked at itself and is no regular file, so it counts as absent. Only the size is
    // compared, not the content.
    return size > 0 && ::fstatat(folder_.get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
           S_ISREG(info.st_mode) && static_cast<uint64_t>(info.st_size) == size;
}

void PackageFolder::Remove(const std::string& name) const
{
    ::unlinkat(folder_.get(), name.c_str(), 0);
    ::unlinkat(folder_.get(), (name + kSignatureSuffix).c_str(), 0);
}

std::optional<PackageFolder::NewFile> PackageFolder::Create(const std::string& name) const
{
    const std::string part = name + kPartSuffix;
    ::unlinkat(folder_.get(), part.c_str(), 0);
    // O_EXCL fails on an existing name, which is why a leftover part file is removed first.
    platform::UniqueFd file(
        ::openat(folder_.get(), part.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0664));
    if (!file.valid()) {
        platform::SetLastErrorFromErrno();
        return std::nullopt;
    }
    return NewFile(folder_.get(), name, std::move(file));
}

// Keeps the folder's descriptor number without owning it, so the PackageFolder must outlive the
// NewFile.
PackageFolder::NewFile::NewFile(int folder, std::string name, platform::UniqueFd file)
    : folder_(folder), name_(std::move(name)), file_(std::move(file))
{
}

// Marks the source as committed, so its destructor does not remove the part file that now belongs
// to the new object.
PackageFolder::NewFile::NewFile(NewFile&& other) noexcept
    : folder_(other.folder_), name_(std::move(other.name_)), file_(std::move(other.file_)),
      committed_(std::exchange(other.committed_, true))
{
}

PackageFolder::NewFile::~NewFile()
{
    if (!committed_)
        ::unlinkat(folder_, (name_ + kPartSuffix).c_str(), 0);
}

bool PackageFolder::NewFile::Commit()
{
    // Closed before the rename, so a write error reported only at close keeps the old package in
    // place. After a failure committed_ stays false and the destructor removes the part file.
    if (!file_.close() || ::renameat(folder_, (name_ + kPartSuffix).c_str(), folder_, name_.c_str()) != 0) {
        platform::SetLastErrorFromErrno();
        return false;
    }
    committed_ = true;
    return true;
}
