/*
 * Takes named locks that live as files in a folder and checks who is refused and when a name
 * becomes free again. The fixture creates a folder for the process before each test and deletes it
 * afterwards. A test keeps a lock in an optional and asks for the same name again, so leaving a
 * scope or calling reset() is what releases it. The last test uses the default folder instead and
 * removes its own file.
 */
#include "platform/InstanceLock.h"

#include "platform/LastError.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

class InstanceLockTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id keeps test programs running side by side out of each other's folder.
        folder_ = fs::temp_directory_path() / ("lock_test_" + std::to_string(::getpid()));
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }
    fs::path folder_;
};

TEST_F(InstanceLockTest, OneHolderAtATime)
{
    {
        const std::optional<platform::InstanceLock> first = platform::InstanceLock::AcquireIn(folder_, L"Global\\Vantrel");
        ASSERT_TRUE(first);
        EXPECT_TRUE(fs::exists(folder_ / "Global_Vantrel.lock"));
        EXPECT_FALSE(platform::InstanceLock::AcquireIn(folder_, L"Global\\Vantrel"));
        // Read directly after the refused attempt, because the next acquisition may change the
        // stored error.
        EXPECT_EQ(platform::GetLastError(), static_cast<uint32_t>(EWOULDBLOCK));
        EXPECT_TRUE(platform::InstanceLock::AcquireIn(folder_, L"Global\\Other"));

        // Another process sees the mark as well.
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        // The child leaves through _exit so that it never reaches TearDown, which would delete the
        // folder under the parent. Exit code 0 means the lock was refused.
        if (child == 0)
            ::_exit(platform::InstanceLock::AcquireIn(folder_, L"Global\\Vantrel") ? 1 : 0);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    EXPECT_TRUE(platform::InstanceLock::AcquireIn(folder_, L"Global\\Vantrel"));
}

TEST_F(InstanceLockTest, MovedLockStaysHeld)
{
    std::optional<platform::InstanceLock> first = platform::InstanceLock::AcquireIn(folder_, L"m");
    ASSERT_TRUE(first);
    std::optional<platform::InstanceLock> moved = std::move(first);
    // A moved-from optional still has a value, so this destroys the emptied lock object. That must
    // not release what moved now holds.
    first.reset();
    EXPECT_FALSE(platform::InstanceLock::AcquireIn(folder_, L"m"));
    moved.reset();
    EXPECT_TRUE(platform::InstanceLock::AcquireIn(folder_, L"m"));
}

TEST_F(InstanceLockTest, NamesStayInsideTheFolder)
{
    const std::pair<const wchar_t*, const char*> cases[] = {
        {L"Global\\VantrelClient", "Global_VantrelClient.lock"},
        {L"../../etc/passwd", ".._.._etc_passwd.lock"},
        {L"..", "_...lock"},
        {L"", "_.lock"},
        {L"Update Mutex-2.1", "Update_Mutex-2.1.lock"},
        {L"\u00e9", "__.lock"},
    };
    for (const auto& [name, file] : cases)
        EXPECT_EQ(platform::InstanceLock::FileName(name), file) << file;
    // Acquiring does not create the folder.
    EXPECT_FALSE(platform::InstanceLock::AcquireIn((folder_ / "missing").string(), L"x"));
}

TEST_F(InstanceLockTest, DefaultFolderWorks)
{
    const std::wstring name = L"instance_lock_test_" + std::to_wstring(::getpid());
    {
        const std::optional<platform::InstanceLock> lock = platform::InstanceLock::Acquire(name);
        ASSERT_TRUE(lock);
        EXPECT_FALSE(platform::InstanceLock::Acquire(name));
    }
    std::error_code ignored;
    fs::remove(fs::path("/run/lock") / platform::InstanceLock::FileName(name), ignored);
}

} // namespace
