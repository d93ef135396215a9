/*
 * Turns a package into the text of its signature file and back, using OpenSSL for SHA-512, Ed25519
 * and base64. Signing runs through SignPackage: it hashes and counts the package in one read,
 * builds the signed text from the release time, size and digest, signs it and formats the two
 * lines. The checking side uses the same pieces: ParsePackageSignature yields the release time and
 * signature, and PackageKey::Verify tests a message against that signature. Both sides must build
 * the message with PackageSignedText, because a single differing byte makes verification fail.
 */
#include "framework/PackageSignature.h"

#include "platform/BoundedRead.h"

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <algorithm>
#include <cctype>

namespace {

// The built-in key: kBuiltInPackageKey, the PEM text of the key file the build names.
#include "PackageKey.inc"

constexpr std::string_view kReleasePrefix = "release=";
constexpr std::string_view kSignaturePrefix = "signature=";
constexpr size_t kSignatureBase64Size = 88; // 64 bytes: 21 full groups and one with "=="

struct BioFree {
    void operator()(BIO* bio) const { BIO_free(bio); }
};
struct MdContextFree {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

// Two lowercase digits a byte, high half first: 0x3f gives "3f", so a digest gives 128 characters.
std::string HexText(const PackageDigest& digest)
{
    static constexpr char kHex[] = "0123456789abcdef";
    std::string text;
    for (uint8_t byte : digest) {
        text += kHex[byte >> 4];
        text += kHex[byte & 15];
    }
    return text;
}

std::optional<SignatureBytes> DecodeSignature(std::string_view text)
{
    // EVP_DecodeBlock trims white space around its input, so the exact length and the alphabet are
    // checked first.
    if (text.size() != kSignatureBase64Size || !text.ends_with("==") ||
        text.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/=") !=
            std::string_view::npos)
        return std::nullopt;
    unsigned char decoded[kSignatureBase64Size]{};
    const int size = EVP_DecodeBlock(decoded, reinterpret_cast<const unsigned char*>(text.data()),
                                     static_cast<int>(text.size()));
    // The decoder counts padding as zero bytes: 88 characters are 22 groups of 3 bytes, 66 in all.
    // The copy below takes the first 64 and leaves the two padding bytes behind.
    if (size != 66)
        return std::nullopt;
    SignatureBytes bytes;
    std::copy(decoded, decoded + bytes.size(), bytes.begin());
    return bytes;
}

} // namespace

bool IsReleaseTimeText(std::string_view text)
{
    // A "d" stands for one digit; the other characters must match exactly. The sizes are compared
    // first, so one index serves both texts.
    static constexpr std::string_view kShape = "dddd-dd-dd dd:dd:dd";
    if (text.size() != kShape.size())
        return false;
    for (size_t i = 0; i < text.size(); ++i) {
        const bool digit = std::isdigit(static_cast<unsigned char>(text[i])) != 0;
        if (kShape[i] == 'd' ? !digit : text[i] != kShape[i])
            return false;
    }
    return true;
}

std::optional<PackageSignature> ParsePackageSignature(std::string_view text)
{
    if (text.size() > kMaxSignatureFileBytes)
        return std::nullopt;
    // Only one final break is taken off. A second one would stay in the signature value, make it
    // 89 characters long and have it refused.
    if (text.ends_with('\n'))
        text.remove_suffix(1);
    const size_t lineEnd = text.find('\n');
    if (lineEnd == std::string_view::npos)
        return std::nullopt;
    const std::string_view release = text.substr(0, lineEnd);
    // Everything after the first break counts as the signature line, so a third line fails the
    // length check in DecodeSignature.
    const std::string_view signature = text.substr(lineEnd + 1);
    if (!release.starts_with(kReleasePrefix) || !signature.starts_with(kSignaturePrefix))
        return std::nullopt;
    PackageSignature result;
    result.releaseTime = std::string(release.substr(kReleasePrefix.size()));
    const std::optional<SignatureBytes> bytes = DecodeSignature(signature.substr(kSignaturePrefix.size()));
    if (!IsReleaseTimeText(result.releaseTime) || !bytes)
        return std::nullopt;
    result.signature = *bytes;
    return result;
}

std::string FormatPackageSignature(const PackageSignature& signature)
{
    // EVP_EncodeBlock writes 88 characters and a terminating NUL, hence the extra byte; the NUL
    // lets the buffer be appended as a C string.
    unsigned char encoded[kSignatureBase64Size + 1]{};
    EVP_EncodeBlock(encoded, signature.signature.data(), static_cast<int>(signature.signature.size()));
    return std::string(kReleasePrefix) + signature.releaseTime + "\n" + std::string(kSignaturePrefix) +
           reinterpret_cast<const char*>(encoded) + "\n";
}

std::string PackageSignedText(std::string_view releaseTime, uint64_t size, const PackageDigest& digest)
{
    // Labels, order and line breaks are part of what is signed: changing any of them makes
    // existing signatures fail to verify.
    return "Vantrel install package\nrelease=" + std::string(releaseTime) + "\nsize=" + std::to_string(size) +
           "\nsha512=" + HexText(digest) + "\n";
}

// Defined here so that the header needs no OpenSSL types.
struct PackageHasher::Context {
    std::unique_ptr<EVP_MD_CTX, MdContextFree> md{EVP_MD_CTX_new()};
};

PackageHasher::PackageHasher() : context_(std::make_unique<Context>())
{
    if (context_->md)
        EVP_DigestInit_ex(context_->md.get(), EVP_sha512(), nullptr);
}

// Defaulted here, where Context is complete; the unique_ptr cannot delete it from the header
// alone.
PackageHasher::~PackageHasher() = default;

void PackageHasher::Add(const void* bytes, size_t size)
{
    if (context_->md)
        EVP_DigestUpdate(context_->md.get(), bytes, size);
}

// Ends the hash: no Add may follow, so each package needs a hasher of its own.
PackageDigest PackageHasher::Finish()
{
    PackageDigest digest{};
    unsigned int size = 0;
    if (context_->md)
        EVP_DigestFinal_ex(context_->md.get(), digest.data(), &size);
    return digest;
}

// Owns the OpenSSL key. FromPem's early returns rely on the destructor to free a key already read;
// freeing null does nothing.
struct PackageKey::Handle {
    EVP_PKEY* key = nullptr;
    bool isPrivate = false;
    ~Handle() { EVP_PKEY_free(key); }
};

PackageKey::PackageKey(std::unique_ptr<Handle> handle) : handle_(std::move(handle)) {}
// A moved-from key has no handle left, and Verify and Sign use theirs unchecked, so it must not be
// used again except to be assigned or destroyed.
PackageKey::PackageKey(PackageKey&&) noexcept = default;
PackageKey& PackageKey::operator=(PackageKey&&) noexcept = default;
PackageKey::~PackageKey() = default;

std::optional<PackageKey> PackageKey::FromPem(std::string_view pem)
{
    auto handle = std::make_unique<Handle>();
    const auto read = [&](bool isPrivate) {
        // Each try gets its own BIO, since a failed public read has already consumed text that the
        // private read needs from the start.
        std::unique_ptr<BIO, BioFree> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
        if (!bio)
            return false;
        handle->key = isPrivate ? PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr)
                                : PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr);
        handle->isPrivate = isPrivate;
        return handle->key != nullptr;
    };
    // A PEM file holds one key; a private one never asks for a pass phrase here.
    if (!read(false) && !read(true))
        return std::nullopt;
    // PEM can carry other key types, such as RSA; those are refused here.
    if (EVP_PKEY_get_id(handle->key) != EVP_PKEY_ED25519)
        return std::nullopt;
    return PackageKey(std::move(handle));
}

const PackageKey* PackageKey::BuiltIn()
{
    // Read once, at the first call; the returned pointer stays valid while the program runs, so
    // callers neither free nor copy it.
    static const std::optional<PackageKey> key = FromPem(kBuiltInPackageKey);
    return key ? &*key : nullptr;
}

bool PackageKey::Verify(std::string_view message, const SignatureBytes& signature) const
{
    std::unique_ptr<EVP_MD_CTX, MdContextFree> context(EVP_MD_CTX_new());
    // No digest is named because Ed25519 does its own hashing and takes the message in one call.
    // Only a result of 1 is a match; 0 and negative results both mean no.
    return context && EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, handle_->key) == 1 &&
           EVP_DigestVerify(context.get(), signature.data(), signature.size(),
                            reinterpret_cast<const unsigned char*>(message.data()), message.size()) == 1;
}

std::optional<SignatureBytes> PackageKey::Sign(std::string_view message) const
{
    if (!handle_->isPrivate)
        return std::nullopt;
    std::unique_ptr<EVP_MD_CTX, MdContextFree> context(EVP_MD_CTX_new());
    SignatureBytes signature{};
    // Goes in as the room in the buffer and comes back as the bytes written, which must again be
    // 64.
    size_t size = signature.size();
    if (!context || EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, handle_->key) != 1 ||
        EVP_DigestSign(context.get(), signature.data(), &size,
                       reinterpret_cast<const unsigned char*>(message.data()), message.size()) != 1 ||
        size != signature.size())
        return std::nullopt;
    return signature;
}

std::optional<std::string> SignPackage(int packageFd, std::string_view releaseTime,
                                       const PackageKey& privateKey)
{
    if (!IsReleaseTimeText(releaseTime))
        return std::nullopt;
    PackageHasher hasher;
    uint64_t size = 0;
    // Hash and size grow from the same pieces, so both describe the same bytes, and the package is
    // never held in memory whole.
    if (!platform::ReadPieces(packageFd, 65536, [&](const char* bytes, size_t count) {
            hasher.Add(bytes, count);
            size += count;
            return true;
        }))
        return std::nullopt;
    PackageSignature signature;
    signature.releaseTime = std::string(releaseTime);
    // Finish runs only after the whole read. A public key is noticed here, when Sign returns
    // nothing.
    const std::optional<SignatureBytes> bytes =
        privateKey.Sign(PackageSignedText(releaseTime, size, hasher.Finish()));
    if (!bytes)
        return std::nullopt;
    signature.signature = *bytes;
    return FormatPackageSignature(signature);
}
