#pragma once
// Throwaway Ed25519 key pairs and signatures for the package tests.
#include <string>

#include "framework/PackageSignature.h"

struct TestKeyPair {
    std::string privatePem;
    std::string publicPem;
    PackageKey PrivateKey() const { return PackageKey::FromPem(privatePem).value(); }
    PackageKey PublicKey() const { return PackageKey::FromPem(publicPem).value(); }
};

TestKeyPair GenerateKeyPair();

// The text of "<package>.sig" for these package bytes.
std::string SignBytes(const TestKeyPair& keys, const std::string& bytes, const std::string& releaseTime);

// A descriptor reading the bytes from their start (a memory file).
int BytesDescriptor(const std::string& bytes);
