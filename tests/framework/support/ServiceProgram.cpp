/*
 * Copies a program into a temporary folder, starts it as a child process, and polls for its exit
 * or for the port it listens on. The waits have limits, so a program that hangs makes a test fail
 * instead of blocking it. A process id from the start is what the two waits work with. A lock on a
 * file at a fixed path keeps test programs from using the billing port together; it has to be held
 * before such a service is started.
 */
#include "framework/support/ServiceProgram.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "platform/PortOwner.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Outside every build folder, so that all of them share it.
constexpr const char* kBillingPortLockFile = "/tmp/vantrel-billing-port.lock";

} // namespace

ProgramFolder::ProgramFolder(const std::string& program, const std::string& parent)
{
    std::string folder = parent + "/vantrel_program.XXXXXX";
    // Replaces the six X characters in the string itself, so the path is complete only after this
    // call.
    if (::mkdtemp(folder.data()) == nullptr) {
        ADD_FAILURE() << "no temporary folder under " << parent;
        return;
    }
    // Set only once the folder exists; the destructor takes an empty path as nothing to remove.
    folder_ = folder;
    program_ = folder_ + "/" + std::filesystem::path(program).filename().string();
    std::error_code error;
    if (!std::filesystem::copy_file(program, program_, error))
        ADD_FAILURE() << "copy of " << program << ": " << error.message();
}

ProgramFolder::~ProgramFolder()
{
    std::error_code ignored;
    if (!folder_.empty())
        std::filesystem::remove_all(folder_, ignored);
}

std::string ProgramFolder::Log() const
{
    std::string text;
    std::error_code error;
    // With the error argument a missing Log folder gives an empty range, so the result is empty
    // text and no exception.
    for (const auto& entry : std::filesystem::directory_iterator(folder_ + "/Log", error)) {
        std::ifstream file(entry.path());
        text += std::string(std::istreambuf_iterator<char>(file), {});
    }
    return text;
}

void ProgramFolder::WriteFile(const std::string& name, const std::string& content, unsigned mode) const
{
    // The stream is closed by the inner scope before the mode is set and the function returns,
    // because Linux refuses to run a file that is still open for writing.
    const std::string path = folder_ + "/" + name;
    {
        std::ofstream file(path, std::ios::binary | std::ios::trunc);
        file << content;
        ASSERT_TRUE(file.flush()) << path;
    }
    ASSERT_EQ(::chmod(path.c_str(), static_cast<mode_t>(mode)), 0) << path;
}

pid_t Spawn(const std::string& program, const char* option)
{
    // Taken before the fork, so that the child can tell whether its parent is still the same
    // process.
    const pid_t parent = ::getpid();
    // A failed fork returns -1 to the caller. A child that cannot start the program ends with 127,
    // which WaitExit then reports as its exit code.
    const pid_t pid = ::fork();
    if (pid == 0) {
        // A parent gone before the request would never send the signal.
        if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != parent)
            ::_exit(127);
        ::execl(program.c_str(), program.c_str(), option, static_cast<char*>(nullptr));
        ::_exit(127);
    }
    return pid;
}

std::optional<int> WaitExit(pid_t pid, std::chrono::milliseconds limit)
{
    const auto end = Clock::now() + limit;
    // Looks at least once, even with a limit of zero.
    do {
        int status = 0;
        // A process killed by SIGKILL (9) gives 137. The call also reaps the child, so a second
        // wait for the same pid runs to its limit and returns nothing.
        if (::waitpid(pid, &status, WNOHANG) == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        std::this_thread::sleep_for(5ms);
    } while (Clock::now() < end);
    return std::nullopt;
}

int ControlPort(pid_t pid, std::chrono::milliseconds limit)
{
    const auto end = Clock::now() + limit;
    while (Clock::now() < end) {
        // The lowest matching port wins when the process listens on several.
        for (int port = 8001; port <= 8020; ++port)
            if (platform::FindPortOwner(static_cast<uint16_t>(port), platform::PortProtocol::Tcp) == pid)
                return port;
        std::this_thread::sleep_for(50ms);
    }
    return 0;
}

BillingPortLock::BillingPortLock(std::chrono::seconds limit)
{
    // A flock lock belongs to the open file and outlives this object if a child inherits the
    // descriptor. O_CLOEXEC keeps a started program from holding on to it.
    platform::UniqueFd file(::open(kBillingPortLockFile, O_RDWR | O_CREAT | O_CLOEXEC, 0666));
    if (!file.valid()) {
        ADD_FAILURE() << "cannot open " << kBillingPortLockFile;
        return;
    }
    const auto end = Clock::now() + limit;
    // Tried without blocking and repeated, since a blocking flock has no time limit of its own.
    while (::flock(file.get(), LOCK_EX | LOCK_NB) != 0) {
        if (Clock::now() >= end) {
            ADD_FAILURE() << "the billing port stayed locked by another test for " << limit.count() << " s";
            return;
        }
        std::this_thread::sleep_for(50ms);
    }
    // Stored only with the lock taken, so Held is true just for a real lock; the early returns
    // close the file instead.
    file_ = std::move(file);
}
