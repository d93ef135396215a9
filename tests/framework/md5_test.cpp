/*
 * Checks MD5 digests of raw bytes and of wide text against known values, and piecewise hashing
 * against hashing in one go. The text helpers return lowercase hex as wide text. For the piecewise
 * form, Md5Update is called any number of times on one Md5Context, and Md5Final then gives the
 * digest.
 */
#include "framework/Md5.h"

#include "platform/TextCodec.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(Md5, Rfc1321Suite)
{
    const std::vector<std::pair<std::string, std::wstring>> suite = {
        {"", L"d41d8cd98f00b204e9800998ecf8427e"},
        {"a", L"0cc175b9c0f1b6a831c399e269772661"},
        {"abc", L"900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", L"f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", L"c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
         L"d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         L"57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto& [bytes, digest] : suite) {
        EXPECT_EQ(CalcMd5Text(bytes), digest) << bytes;
        // Widening char by char is lossless here because the suite is plain ASCII, so the
        // conversion back to bytes must give the same input.
        EXPECT_EQ(GetMd5Text(std::wstring(bytes.begin(), bytes.end())), digest) << bytes;
    }
    EXPECT_EQ(CalcMd5Text(std::string(1000000, 'a')), L"7707d6ae4e027c70eea2a935c2296f21");
}

TEST(Md5, PiecesGiveTheSameDigestAsOneUpdate)
{
    std::string data;
    for (int i = 0; i < 300; ++i) {
        // The cast keeps i * 7 modulo 256, and as 7 is odd the values repeat after 256 bytes, so a
        // swapped or repeated block changes the digest.
        data += static_cast<char>(i * 7);
    }
    // MD5 works on 64-byte blocks and its padding needs 9 bytes, so 55 is the longest tail that
    // still fits one block and 56 spills into a second. The totals 119 and 120 repeat that edge
    // one block later.
    for (const size_t piece : {1u, 55u, 56u, 63u, 64u, 65u, 128u}) {
        for (const size_t total : {0u, 55u, 56u, 64u, 119u, 120u, 300u}) {
            Md5Context whole;
            Md5Update(whole, data.data(), total);
            Md5Context pieces;
            for (size_t at = 0; at < total; at += piece) {
                Md5Update(pieces, data.data() + at, std::min(piece, total - at));
            }
            EXPECT_EQ(Md5Final(pieces), Md5Final(whole)) << piece << " " << total;
        }
    }
}

TEST(Md5, PasswordDigestTakesOneAnsiBytePerCharacter)
{
    ASSERT_EQ(platform::GetAnsiCodePage(), "WINDOWS-1252");
    EXPECT_EQ(GetMd5Text(L"\u00e9"), L"3406877694691ddd1dfb0aca54681407"); // the byte 0xE9
    // Characters the code page lacks all become '?': this pins the stored digests' behaviour.
    EXPECT_EQ(GetMd5Text(L"\u043f\u0440\u0438\u0432\u0435\u0442"), L"df64dc2eb4a0b85091dd31eb4923eaac");
    EXPECT_EQ(GetMd5Text(L"\u043f\u0440\u0438\u0432\u0435\u0442"), CalcMd5Text("??????"));
    EXPECT_EQ(GetMd5Text(L""), L"d41d8cd98f00b204e9800998ecf8427e");
}

} // namespace
