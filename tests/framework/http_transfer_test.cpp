// HTTP GETs against a server on loopback: status codes, redirects, limits, broken transfers.
#include <gtest/gtest.h>

#include <cerrno>

#include <sys/mman.h>
#include <unistd.h>

#include "framework/HttpTransfer.h"
#include "framework/support/LoopbackHttpServer.h"
#include "platform/LastError.h"
#include "platform/UniqueFd.h"

namespace {

// Limits of a few seconds, so that a route that never answers ends its case quickly. Fields not
// set here, such as maxRedirects, keep their defaults.
HttpLimits ShortLimits()
{
    HttpLimits limits;
    limits.connectTimeout = std::chrono::seconds(2);
    limits.textTimeout = std::chrono::seconds(1);
    limits.downloadTimeout = std::chrono::seconds(5);
    limits.stallTimeout = std::chrono::seconds(1);
    return limits;
}

// The size comes from seeking to the end; pread then reads from offset 0 whatever the file
// position is.
std::string FileBytes(int fd)
{
    std::string bytes(static_cast<size_t>(::lseek(fd, 0, SEEK_END)), '\0');
    EXPECT_EQ(::pread(fd, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
    return bytes;
}

TEST(HttpGetBytes, OnlyAWholeAnswerOfStatus200Counts)
{
    LoopbackHttpServer server;
    server.Route("/ok", {200, "hello"});
    server.Route("/moved", {302, "", "/ok"});
    server.Route("/loop", {302, "", "/loop"});
    server.Route("/denied", {401, "no"});
    server.Route("/expired", {402, "no"});
    server.Route("/huge", {200, std::string(2 * 1024 * 1024, 'x')});
    server.Route("/silent", {.neverAnswer = true});
    server.Route("/empty", {200, ""});
    // No body means that the call must return nothing, while "/empty" expects an empty string: an
    // empty answer of status 200 is a success.
    struct Case {
        const char* path;
        std::optional<std::string> body;
        uint32_t lastError;
    } cases[] = {
        {"/ok", "hello", 0},   {"/moved", "hello", 0},  {"/empty", "", 0},
        {"/loop", {}, EIO},    {"/denied", {}, EACCES}, {"/expired", {}, EKEYEXPIRED},
        {"/missing", {}, EIO}, {"/huge", {}, EFBIG},    {"/silent", {}, EIO},
    };
    for (const Case& c : cases) {
        // Cleared for each case, so that the code left by the case before cannot satisfy the
        // check. For successful cases the last error is not compared.
        platform::SetLastError(0);
        EXPECT_EQ(HttpGetBytes(server.Url(c.path), 1024 * 1024, ShortLimits()), c.body) << c.path;
        if (c.lastError != 0) {
            EXPECT_EQ(platform::GetLastError(), c.lastError) << c.path;
        }
    }
    // The first request plus one for each redirect followed is the most that the endless loop may
    // cost.
    EXPECT_LE(server.CountOf("/loop"), ShortLimits().maxRedirects + 1);
    EXPECT_FALSE(HttpGetBytes(L"ftp://127.0.0.1/x", 100, ShortLimits()).has_value());
}

TEST(HttpDownloadFile, WritesTheBodyAndCountsOnlyACompleteTransfer)
{
    LoopbackHttpServer server;
    // 307217 bytes, not a multiple of 64 KiB: four full pieces and 45073 bytes over.
    const std::string package(300 * 1024 + 17, 'p');
    server.Route("/whole", {200, package});
    // Only 1000 bytes of the body are sent; the expected result is 0, not 1000, as a partial
    // transfer does not count.
    server.Route("/cut", {.body = package, .sendOnly = 1000});
    // Without a length the size limit can only be applied to the bytes as they arrive, which the
    // case with one byte less checks.
    server.Route("/unsized", {.body = package, .noLength = true});
    struct Case {
        const char* path;
        // The limit is inclusive: a body of exactly this size passes, and one byte less makes the
        // transfer fail.
        uint64_t maxBytes;
        uint64_t received;
    } cases[] = {
        {"/whole", package.size(), package.size()},
        {"/unsized", package.size(), package.size()},
        {"/cut", package.size(), 0},
        {"/whole", package.size() - 1, 0},
        {"/unsized", package.size() - 1, 0},
        {"/missing", package.size(), 0},
    };
    for (const Case& c : cases) {
        // A new memory file for each case, so no bytes of an earlier download can make the
        // comparison pass.
        const platform::UniqueFd file(::memfd_create("download", MFD_CLOEXEC));
        std::vector<int> steps;
        const uint64_t received = HttpDownloadFile([&](int percent) { steps.push_back(percent); },
                                                   server.Url(c.path), file.get(), c.maxBytes, ShortLimits());
        EXPECT_EQ(received, c.received) << c.path << " " << c.maxBytes;
        // After a failed transfer the content of the file and the steps reported are left
        // unchecked.
        if (c.received == 0)
            continue;
        EXPECT_EQ(FileBytes(file.get()), package) << c.path;
        if (std::string(c.path) == "/whole") {
            // One step per piece of at most 64 KiB, rising to 100.
            EXPECT_GE(steps.size(), package.size() / kHttpPieceBytes);
            EXPECT_TRUE(std::is_sorted(steps.begin(), steps.end()));
            EXPECT_EQ(steps.back(), 100);
        } else {
            EXPECT_TRUE(steps.empty()) << "no length, no percent";
        }
    }
}

} // namespace
