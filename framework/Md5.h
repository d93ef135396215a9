#pragma once
// MD5 (RFC 1321) and the password digest built on it.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

struct Md5Context {
    std::array<uint32_t, 4> state = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476};
    uint64_t length = 0; // bytes taken so far
    std::array<uint8_t, 64> buffer{};
};

void Md5Transform(std::array<uint32_t, 4>& state, const uint8_t* block);
void Md5Update(Md5Context& context, const void* data, size_t length);
// Pads, returns the digest and leaves the context spent.
std::array<uint8_t, 16> Md5Final(Md5Context& context);
// The digest of some bytes as 32 lowercase hexadecimal digits.
std::wstring CalcMd5Text(std::string_view bytes);
// The password digest: MD5 over the text in the ANSI code page, taken over as many bytes as
// the text has characters. Unsalted and fast, kept because stored digests depend on it.
std::wstring GetMd5Text(std::wstring_view text);
