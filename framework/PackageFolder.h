#pragma once
// The updater's package folder, reached through its open descriptor: files are opened,
// replaced and removed inside it without following links, so no name or link that a user of
// the folder plants leads outside it.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/UniqueFd.h"

// The package's file name from its address: the part after the last "/", made only of
// letters, digits, ".", "_" and "-", and neither "." nor "..". Nothing for any other.
[[nodiscard]] std::optional<std::string> PackageFileName(std::wstring_view url);

class PackageFolder {
public:
    // Created when missing; nothing when it cannot be created or is no folder.
    [[nodiscard]] static std::optional<PackageFolder> Open(const std::wstring& path);

    [[nodiscard]] int Descriptor() const { return folder_.get(); }
    // A regular file of that name with exactly the size (sizes of 0 are never present).
    [[nodiscard]] bool IsPresent(const std::string& name, uint64_t size) const;
    // Removes the package and its signature.
    void Remove(const std::string& name) const;

    // A file written under a temporary name that replaces the named one on Commit and is
    // removed when dropped before.
    class NewFile {
    public:
        NewFile(NewFile&& other) noexcept;
        NewFile& operator=(NewFile&&) = delete;
        ~NewFile();
        [[nodiscard]] int Descriptor() const { return file_.get(); }
        [[nodiscard]] bool Commit();

    private:
        friend class PackageFolder;
        NewFile(int folder, std::string name, platform::UniqueFd file);
        int folder_;
        std::string name_;
        platform::UniqueFd file_;
        bool committed_ = false;
    };
    [[nodiscard]] std::optional<NewFile> Create(const std::string& name) const;

private:
    explicit PackageFolder(platform::UniqueFd folder) : folder_(std::move(folder)) {}
    platform::UniqueFd folder_;
};
