#pragma once
// The publisher's signature of an install package: Ed25519 over a short text that names the
// package's release time, its size and its SHA-512 digest, so the signature covers every byte
// of the package and the release it claims. It travels beside the package as "<package>.sig":
//
//   release=2026-12-26 21:00:00
//   signature=<base64 of the 64 signature bytes>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

using PackageDigest = std::array<uint8_t, 64>;
using SignatureBytes = std::array<uint8_t, 64>;

inline constexpr size_t kMaxSignatureFileBytes = 4096;

struct PackageSignature {
    std::string releaseTime; // "%Y-%m-%d %H:%M:%S", as GetReleaseTime writes it
    SignatureBytes signature{};
};

// "YYYY-MM-DD HH:MM:SS" with digits where digits belong; such texts compare in time order.
[[nodiscard]] bool IsReleaseTimeText(std::string_view text);

// Nothing for a text that is not exactly the two lines above (a final line break allowed).
[[nodiscard]] std::optional<PackageSignature> ParsePackageSignature(std::string_view text);
[[nodiscard]] std::string FormatPackageSignature(const PackageSignature& signature);

// The text the publisher signs.
[[nodiscard]] std::string PackageSignedText(std::string_view releaseTime, uint64_t size,
                                            const PackageDigest& digest);

// SHA-512 of bytes fed piece by piece.
class PackageHasher {
public:
    PackageHasher();
    ~PackageHasher();
    PackageHasher(const PackageHasher&) = delete;
    PackageHasher& operator=(const PackageHasher&) = delete;

    void Add(const void* bytes, size_t size);
    [[nodiscard]] PackageDigest Finish();

private:
    struct Context;
    std::unique_ptr<Context> context_;
};

// An Ed25519 key: the public one verifies, a private one also signs.
class PackageKey {
public:
    // Nothing for a text that is no PEM Ed25519 key.
    [[nodiscard]] static std::optional<PackageKey> FromPem(std::string_view pem);
    // The publisher's public key compiled into the program; null when it does not read.
    [[nodiscard]] static const PackageKey* BuiltIn();

    PackageKey(PackageKey&&) noexcept;
    PackageKey& operator=(PackageKey&&) noexcept;
    ~PackageKey();

    [[nodiscard]] bool Verify(std::string_view message, const SignatureBytes& signature) const;
    // Nothing with a public key.
    [[nodiscard]] std::optional<SignatureBytes> Sign(std::string_view message) const;

private:
    struct Handle;
    explicit PackageKey(std::unique_ptr<Handle> handle);
    std::unique_ptr<Handle> handle_;
};

// The text of "<package>.sig" for the package read from its descriptor to its end, signed with
// the private key; nothing for a public key, an unreadable file or a release time of another
// shape.
[[nodiscard]] std::optional<std::string> SignPackage(int packageFd, std::string_view releaseTime,
                                                     const PackageKey& privateKey);
