/*
 * Reads files under a byte limit and expects either the whole content or nullopt, not a shortened
 * text. The tests try sizes on both sides of the limit, files of /proc, and names that lead to
 * something other than a regular file.
 */
#include "platform/BoundedRead.h"

#include "platform/LastError.h"
#include "platform/support/TempFolder.h"

#include <gtest/gtest.h>

#include <cerrno>

#include <sys/stat.h>

namespace {

TEST(BoundedRead, ReadsUpToTheLimitAndRefusesMore)
{
    const testfs::TempFolder folder("bounded_read");
    folder.Write("small", std::string(100, 'a'));
    folder.Write("large", std::string(100000, 'b'));
    // The limit is inclusive: 100 bytes pass a limit of 100, while a limit of 10 gives nullopt and
    // EFBIG.
    EXPECT_EQ(platform::ReadFileBounded((folder / "small").string(), 100), std::string(100, 'a'));
    EXPECT_EQ(platform::ReadFileBounded((folder / "small").string(), 10), std::nullopt);
    EXPECT_EQ(platform::GetLastError(), static_cast<uint32_t>(EFBIG));
    EXPECT_EQ(platform::ReadFileBounded((folder / "large").string(), 1 << 20)->size(), 100000u);
    EXPECT_EQ(platform::ReadFileBounded((folder / "large").string(), 99999), std::nullopt);
    folder.Write("empty", "");
    // An empty file is a success with an empty text, which differs from nullopt.
    EXPECT_EQ(platform::ReadFileBounded((folder / "empty").string(), 0), "");
}

TEST(BoundedRead, ProcFilesAreReadToTheirEnd)
{
    const std::optional<std::string> status = platform::ReadFileBounded("/proc/self/status", 1 << 20);
    ASSERT_TRUE(status);
    EXPECT_NE(status->find("\nPid:"), std::string::npos);
    // Files of /proc report a size of 0, so the limit has to hold for the bytes really read.
    EXPECT_EQ(platform::ReadFileBounded("/proc/self/status", 16), std::nullopt);
}

TEST(BoundedRead, OnlyRegularFilesByTheirFullName)
{
    const testfs::TempFolder folder("bounded_read");
    // Nobody writes to this FIFO, so a plain blocking open would hang the test.
    ASSERT_EQ(::mkfifo((folder / "fifo").c_str(), 0600), 0);
    EXPECT_EQ(platform::ReadFileBounded((folder / "fifo").string(), 100), std::nullopt);
    EXPECT_EQ(platform::ReadFileBounded(folder.path().string(), 100), std::nullopt);
    EXPECT_EQ(platform::ReadFileBounded((folder / "missing").string(), 100), std::nullopt);
    folder.Write("real", "x");
    // The 7 counts the NUL and ".other". Cut at the NUL, the name would lead to "real", which
    // exists.
    EXPECT_EQ(platform::ReadFileBounded((folder / "real").string() + std::string("\0.other", 7), 100), std::nullopt);
}

} // namespace
