#include "faults/support/TmpfsMount.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/UniqueFd.h"

namespace {

// Once per thread: the namespace stays the thread's own for the rest of its life.
bool EnterOwnMountNamespace(std::string& failure)
{
    thread_local bool entered = false;
    if (entered)
        return true;
    if (::unshare(CLONE_NEWNS) != 0) {
        failure = std::string("no mount namespace of its own: ") + std::strerror(errno);
        return false;
    }
    // Mounts made here must not reach the namespace the test was started in.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        failure = std::string("the mounts cannot be made private: ") + std::strerror(errno);
        return false;
    }
    entered = true;
    return true;
}

} // namespace

TmpfsMount::TmpfsMount(size_t bytes)
{
    std::string folder = "/tmp/vantrel_tmpfs.XXXXXX";
    if (::mkdtemp(folder.data()) == nullptr) {
        failure_ = std::string("no temporary folder: ") + std::strerror(errno);
        return;
    }
    path_ = folder;
    if (!EnterOwnMountNamespace(failure_))
        return;
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0700";
    if (::mount("tmpfs", path_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
        failure_ = std::string("mounting a tmpfs is not permitted here: ") + std::strerror(errno);
        return;
    }
    mounted_ = true;
}

TmpfsMount::~TmpfsMount()
{
    if (mounted_)
        ::umount2(path_.c_str(), MNT_DETACH);
    if (!path_.empty())
        ::rmdir(path_.c_str());
}

size_t FillFileSystem(const std::string& file, size_t bound)
{
    const platform::UniqueFd fd(::open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600));
    if (!fd.valid())
        return 0;
    const std::vector<char> block(64 * 1024, 'f');
    size_t written = 0;
    // Smaller writes take the last pages once a whole block no longer fits.
    for (size_t size = block.size(); size > 0 && written < bound; size /= 2) {
        for (ssize_t count = 0; written < bound && (count = ::write(fd.get(), block.data(), size)) > 0;)
            written += static_cast<size_t>(count);
    }
    return written;
}
