/*
 * Computes MD5 digests step by step. Md5Update gathers bytes in a 64-byte buffer and Md5Transform
 * folds each full block into four 32-bit words; Md5Final adds the padding and the length through
 * the same path and reads the digest out. A context takes any number of updates and then one
 * Md5Final, which leaves the padding mixed in, so a new digest needs a new context. The two text
 * functions wrap this sequence and return lower-case hex.
 */
#include "framework/Md5.h"

#include "platform/TextCodec.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr std::array<uint32_t, 64> kSines = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391,
};
// Four shifts for each round of 16 steps, repeated within it: step 17 uses index 1 * 4 + 1 = 5, a
// shift of 9.
constexpr std::array<uint32_t, 16> kShifts = {7, 12, 17, 22, 5, 9, 14, 20, 4, 11, 16, 23, 6, 10, 15, 21};

uint32_t RotateLeft(uint32_t x, uint32_t n)
{
    // n must lie between 1 and 31, as a shift by 32 is undefined; the table holds 4 to 23.
    return (x << n) | (x >> (32 - n));
}

} // namespace

void Md5Transform(std::array<uint32_t, 4>& state, const uint8_t* block)
{
    std::array<uint32_t, 16> words{};
    for (size_t i = 0; i < 16; ++i) {
        // Lowest byte first, whatever the machine's byte order: 01 02 03 04 becomes 0x04030201.
        words[i] = static_cast<uint32_t>(block[i * 4]) | (static_cast<uint32_t>(block[i * 4 + 1]) << 8) |
                   (static_cast<uint32_t>(block[i * 4 + 2]) << 16) |
                   (static_cast<uint32_t>(block[i * 4 + 3]) << 24);
    }
    uint32_t a = state[0];
    uint32_t b = state[1];
    uint32_t c = state[2];
    uint32_t d = state[3];
    for (uint32_t i = 0; i < 64; ++i) {
        uint32_t f = 0;
        uint32_t g = 0;
        // Each round has its own mixing function and visits all 16 words once in its own order:
        // steps 16 and 17 take words 1 and 6.
        switch (i / 16) {
        case 0:
            f = (b & c) | (~b & d);
            g = i;
            break;
        case 1:
            f = (d & b) | (~d & c);
            g = (5 * i + 1) % 16;
            break;
        case 2:
            f = b ^ c ^ d;
            g = (3 * i + 5) % 16;
            break;
        default:
            f = c ^ (b | ~d);
            g = (7 * i) % 16;
            break;
        }
        // Must be computed before the four variables move on, as it needs the old values. The sums
        // wrap at 32 bits, as MD5 requires.
        const uint32_t rotated = RotateLeft(a + f + kSines[i] + words[g], kShifts[(i / 16) * 4 + i % 4]);
        a = d;
        d = c;
        c = b;
        b = b + rotated;
    }
    // Adding to the previous state chains the blocks together.
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
}

void Md5Update(Md5Context& context, const void* data, size_t length)
{
    const auto* bytes = static_cast<const uint8_t*>(data);
    // Taken before the length grows: it is the fill level left by earlier calls.
    size_t used = static_cast<size_t>(context.length % 64);
    context.length += length;
    while (length > 0) {
        // With 60 bytes waiting and 10 new ones, 4 complete the block and the other 6 start the
        // next.
        const size_t take = std::min(length, 64 - used);
        std::memcpy(context.buffer.data() + used, bytes, take);
        used += take;
        bytes += take;
        length -= take;
        if (used == 64) {
            Md5Transform(context.state, context.buffer.data());
            used = 0;
        }
    }
}

std::array<uint8_t, 16> Md5Final(Md5Context& context)
{
    // Saved now, because the padding below also counts into context.length.
    const uint64_t bits = context.length * 8;
    static constexpr uint8_t kPadding[64] = {0x80};
    const size_t used = static_cast<size_t>(context.length % 64);
    // Fills up to 56 bytes modulo 64, leaving room for the 8 length bytes: 3 used bytes take 53,
    // and 60 take 60, running into another block. The result is 1 to 64, so the 0x80 byte is
    // always added.
    Md5Update(context, kPadding, used < 56 ? 56 - used : 120 - used);
    uint8_t lengthBytes[8];
    for (size_t i = 0; i < 8; ++i) {
        lengthBytes[i] = static_cast<uint8_t>(bits >> (8 * i));
    }
    // Completes the last block exactly, which triggers the final transform.
    Md5Update(context, lengthBytes, sizeof lengthBytes);
    std::array<uint8_t, 16> digest{};
    for (size_t i = 0; i < 16; ++i) {
        digest[i] = static_cast<uint8_t>(context.state[i / 4] >> (8 * (i % 4)));
    }
    return digest;
}

std::wstring CalcMd5Text(std::string_view bytes)
{
    Md5Context context;
    Md5Update(context, bytes.data(), bytes.size());
    static constexpr wchar_t kDigits[] = L"0123456789abcdef";
    std::wstring text;
    for (const uint8_t b : Md5Final(context)) {
        text += kDigits[b >> 4];
        text += kDigits[b & 0x0F];
    }
    return text;
}

std::wstring GetMd5Text(std::wstring_view text)
{
    const std::string ansi = platform::ToAnsi(text);
    // Hashes at most as many bytes as the text has characters; if the conversion yields more, the
    // rest is left out.
    return CalcMd5Text(std::string_view(ansi).substr(0, text.size()));
}
