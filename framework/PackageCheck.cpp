/*
 * Checks a package's signature over a private copy in memory and hands out that copy.
 * VerifyPackageFile opens the signature and the package in a folder and passes them to
 * VerifyPackageCopy, which parses the signature, has CopySealed copy and hash the package in one
 * pass, and then checks signature and release time. The caller's VerifiedPackage is emptied at the
 * start and filled only after the last check.
 */
#include "framework/PackageCheck.h"

#include "platform/BoundedRead.h"
#include "platform/WriteAll.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr size_t kPieceBytes = 65536;

// Copies the whole file into a new memory file, hashing on the way; the copy is sealed and
// reopened read-only (a program cannot start from a file that is open for writing).
PackageCheckResult CopySealed(int packageFd, VerifiedPackage& copy, PackageDigest& digest)
{
    // Sealing must be allowed when the file is created, or adding the seals later fails.
    platform::UniqueFd memory(::memfd_create("package", MFD_CLOEXEC | MFD_ALLOW_SEALING));
    if (!memory.valid())
        return PackageCheckResult::Unreadable;
    PackageHasher hasher;
    uint64_t total = 0;
    bool tooLarge = false;
    const bool copied = platform::ReadPieces(packageFd, kPieceBytes, [&](const char* bytes, size_t size) {
        total += size;
        // Counted before the write, so the piece that crosses the limit is not stored. A package
        // of exactly kMaxPackageBytes still passes.
        tooLarge = total > kMaxPackageBytes;
        hasher.Add(bytes, size);
        return !tooLarge && platform::WriteAll(memory.get(), bytes, size);
    });
    // Tested before copied, which is also false in this case and would report the package as
    // unreadable.
    if (tooLarge)
        return PackageCheckResult::TooLarge;
    if (!copied || ::fchmod(memory.get(), 0500) != 0 ||
        ::fcntl(memory.get(), F_ADD_SEALS, F_SEAL_WRITE | F_SEAL_GROW | F_SEAL_SHRINK | F_SEAL_SEAL) != 0)
        return PackageCheckResult::Unreadable;
    const std::string self = "/proc/self/fd/" + std::to_string(memory.get());
    // Opening through /proc gives a separate read-only descriptor that starts at offset 0. A
    // duplicate would share the write access and the position at the end. The writable one closes
    // on return.
    copy.file = platform::UniqueFd(::open(self.c_str(), O_RDONLY | O_CLOEXEC));
    if (!copy.file.valid())
        return PackageCheckResult::Unreadable;
    copy.size = total;
    digest = hasher.Finish();
    return PackageCheckResult::Valid;
}

platform::UniqueFd OpenInFolder(int folderFd, const std::string& name)
{
    // O_NONBLOCK keeps the open from hanging on a named pipe that has no writer.
    return platform::UniqueFd(
        ::openat(folderFd, name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
}

} // namespace

PackageCheckResult VerifyPackageCopy(int packageFd, std::string_view signatureText, const PackageKey* key,
                                     std::string_view oldestRelease, VerifiedPackage& verified)
{
    verified = VerifiedPackage();
    if (key == nullptr)
        return PackageCheckResult::NoKey;
    // The key and the signature's form are checked first, since they cost little and the copy can
    // be up to 1 GiB.
    const std::optional<PackageSignature> signature = ParsePackageSignature(signatureText);
    if (!signature)
        return PackageCheckResult::NoSignature;
    VerifiedPackage copy;
    PackageDigest digest{};
    if (const PackageCheckResult copied = CopySealed(packageFd, copy, digest);
        copied != PackageCheckResult::Valid)
        return copied;
    // Size and digest come from the sealed copy, and the signed text binds the release time to
    // them. The time is compared only after this check, because until then it is just text from
    // the signature file.
    if (!key->Verify(PackageSignedText(signature->releaseTime, copy.size, digest), signature->signature))
        return PackageCheckResult::WrongSignature;
    // Both texts have the fixed "YYYY-MM-DD HH:MM:SS" shape, which compares in time order.
    if (!oldestRelease.empty() && signature->releaseTime < oldestRelease)
        return PackageCheckResult::OlderRelease;
    copy.releaseTime = signature->releaseTime;
    verified = std::move(copy);
    return PackageCheckResult::Valid;
}

PackageCheckResult VerifyPackageFile(int folderFd, const std::string& name, const PackageKey* key,
                                     std::string_view oldestRelease, VerifiedPackage& verified)
{
    // Emptied here as well, because the early returns below never reach VerifyPackageCopy.
    verified = VerifiedPackage();
    const platform::UniqueFd signatureFile = OpenInFolder(folderFd, name + ".sig");
    const std::optional<std::string> signature =
        signatureFile.valid() ? platform::ReadOpenFileBounded(signatureFile.get(), kMaxSignatureFileBytes)
                              : std::nullopt;
    if (!signature)
        return PackageCheckResult::NoSignature;
    const platform::UniqueFd package = OpenInFolder(folderFd, name);
    struct stat info {};
    // Asks the open descriptor and not the name, so the answer is about the very file that is
    // read. Pipes and devices, which might never end, are refused.
    if (!package.valid() || ::fstat(package.get(), &info) != 0 || !S_ISREG(info.st_mode))
        return PackageCheckResult::Unreadable;
    return VerifyPackageCopy(package.get(), *signature, key, oldestRelease, verified);
}

std::wstring PackageCheckText(PackageCheckResult result)
{
    switch (result) {
    case PackageCheckResult::Valid:
        return L"the signature is valid";
    case PackageCheckResult::Unreadable:
        return L"the package cannot be read";
    case PackageCheckResult::TooLarge:
        return L"the package is too large";
    case PackageCheckResult::NoSignature:
        return L"no readable signature beside the package";
    case PackageCheckResult::WrongSignature:
        return L"the signature does not match the package";
    case PackageCheckResult::OlderRelease:
        return L"the package is older than the running program";
    case PackageCheckResult::NoKey:
        return L"the program holds no valid publisher key";
    }
    // Reached only for a value outside the enumeration. With no default label, a compiler can warn
    // when a new result has no text.
    return {};
}
