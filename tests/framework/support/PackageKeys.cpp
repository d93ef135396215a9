/*
 * Makes Ed25519 key pairs with OpenSSL as PEM text and signs byte strings through a memory file,
 * so that tests need no key or package on disk. The PEM text is what ties the steps together:
 * signing parses the private text again for each call.
 */
#include "framework/support/PackageKeys.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <memory>

#include <sys/mman.h>
#include <unistd.h>

#include "platform/UniqueFd.h"
#include "platform/WriteAll.h"

namespace {

std::string PemOf(EVP_PKEY* key, bool withPrivate)
{
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), BIO_free);
    const int written = withPrivate
                            ? PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr)
                            : PEM_write_bio_PUBKEY(bio.get(), key);
    EXPECT_EQ(written, 1);
    // Points into the buffer the BIO owns, so the text is copied out before the BIO is freed on
    // return.
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio.get(), &data);
    return std::string(data, static_cast<size_t>(size));
}

} // namespace

TestKeyPair GenerateKeyPair()
{
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"),
                                                            EVP_PKEY_free);
    EXPECT_TRUE(key);
    return {PemOf(key.get(), true), PemOf(key.get(), false)};
}

// The caller owns the descriptor and has to close it.
int BytesDescriptor(const std::string& bytes)
{
    const int fd = ::memfd_create("bytes", MFD_CLOEXEC);
    EXPECT_TRUE(platform::WriteAll(fd, bytes.data(), bytes.size()));
    // Writing leaves the offset at the end, where a plain read would find nothing.
    EXPECT_EQ(::lseek(fd, 0, SEEK_SET), 0);
    return fd;
}

std::string SignBytes(const TestKeyPair& keys, const std::string& bytes, const std::string& releaseTime)
{
    const platform::UniqueFd fd(BytesDescriptor(bytes));
    return SignPackage(fd.get(), releaseTime, keys.PrivateKey()).value();
}
