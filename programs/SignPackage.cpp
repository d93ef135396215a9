// The publisher's signing command: writes "<package>.sig" for an install package, signed with
// the publisher's Ed25519 private key (kept outside the repository) for the package's release
// time, the GetReleaseTime text of the program it installs.
//
//   SignPackage <private key PEM file> <package file> "<YYYY-MM-DD HH:MM:SS>"
#include <cstdio>
#include <string>

#include <fcntl.h>
#include <unistd.h>

#include "framework/PackageSignature.h"
#include "platform/BoundedRead.h"
#include "platform/UniqueFd.h"
#include "platform/WriteAll.h"

namespace {

constexpr size_t kMaxKeyFileBytes = 64 * 1024;

int Fail(const char* text)
{
    std::fprintf(stderr, "SignPackage: %s\n", text);
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4)
        return Fail("usage: SignPackage <private key PEM file> <package file> \"<YYYY-MM-DD HH:MM:SS>\"");
    const std::optional<std::string> pem = platform::ReadFileBounded(argv[1], kMaxKeyFileBytes);
    const std::optional<PackageKey> key = pem ? PackageKey::FromPem(*pem) : std::nullopt;
    if (!key)
        return Fail("the key file holds no Ed25519 private key");
    if (!IsReleaseTimeText(argv[3]))
        return Fail("the release time is not of the form YYYY-MM-DD HH:MM:SS");
    const platform::UniqueFd package(::open(argv[2], O_RDONLY | O_CLOEXEC));
    if (!package.valid())
        return Fail("the package cannot be read");
    const std::optional<std::string> signature = SignPackage(package.get(), argv[3], *key);
    if (!signature)
        return Fail("the package could not be signed (a public key, or a read error)");
    const std::string path = std::string(argv[2]) + ".sig";
    platform::UniqueFd file(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    if (!file.valid() || !platform::WriteAll(file.get(), signature->data(), signature->size()) ||
        !file.close())
        return Fail("the signature file cannot be written");
    std::printf("%s\n", path.c_str());
    return 0;
}
