/*
 * Builds the café's network out of Linux namespaces and hands out places in which programs can be
 * run. The constructor moves the calling thread into a new network, lays a bridge there, makes the
 * console's host name and then joins the PCs one by one. A short-lived child process makes each
 * set of namespaces, and the descriptors kept here hold them after it is gone. The first failure
 * stops the work and is kept in error_, which Ready looks at.
 */
#include "cafe/CafeNetwork.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/Format.h"

namespace {

constexpr const char* kBridge = "cafe0";
constexpr const char* kPrefixLength = "/24";
// Where the programs of a machine keep their single-instance marks.
constexpr const char* kLockFolder = "/run/lock";

// In a new mount namespace: a lock folder of the machine's own, as each café PC has, so that
// the marks of one PC's programs do not stop another's. Nothing leaves the namespace.
bool MakeOwnLockFolder()
{
    struct stat info = {};
    // Mount changes are made private first; otherwise the new mount could spread to the namespace
    // this one was copied from. A machine without the lock folder needs no mount and counts as
    // success.
    return ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
           (::stat(kLockFolder, &info) != 0 ||
            ::mount("tmpfs", kLockFolder, "tmpfs", MS_NOSUID | MS_NODEV, "mode=1777") == 0);
}

// A child that makes a machine's namespaces (kinds: CLONE_NEW...) and holds them until the
// parent opened them; a mount namespace gets the machine's own lock folder.
class NamespaceHolder {
public:
    // The kinds must include CLONE_NEWUTS, as the child sets the host name right after unshare and
    // would otherwise rename the real machine. The child writes one byte when all is made, then
    // sleeps until it is killed. The parent's id is compared after the death signal is set, in
    // case the parent ended before that.
    NamespaceHolder(const std::string& hostName, int kinds)
    {
        int ready[2];
        if (::pipe2(ready, O_CLOEXEC) != 0)
            return;
        const platform::UniqueFd readEnd(ready[0]);
        platform::UniqueFd writeEnd(ready[1]);
        const pid_t parent = ::getpid();
        pid_ = ::fork();
        if (pid_ == 0) {
            if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != parent || ::unshare(kinds) != 0 ||
                ::sethostname(hostName.data(), hostName.size()) != 0 ||
                ((kinds & CLONE_NEWNS) != 0 && !MakeOwnLockFolder()))
                ::_exit(1);
            (void)!::write(writeEnd.get(), "1", 1);
            ::pause();
            ::_exit(0);
        }
        // With the parent's copy closed, a child that fails leaves no writer, so the read returns
        // 0 instead of blocking.
        writeEnd.reset();
        char byte = 0;
        ready_ = pid_ > 0 && ::read(readEnd.get(), &byte, 1) == 1;
    }
    // Ends the child and collects it. Namespaces live on only through descriptors opened before
    // this or processes inside them.
    ~NamespaceHolder()
    {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    NamespaceHolder(const NamespaceHolder&) = delete;
    NamespaceHolder& operator=(const NamespaceHolder&) = delete;

    [[nodiscard]] bool Ready() const { return ready_; }
    [[nodiscard]] pid_t Pid() const { return pid_; }
    [[nodiscard]] platform::UniqueFd Open(const char* kind) const
    {
        return platform::UniqueFd(
            ::open(platform::FormatNarrow("/proc/%d/ns/%s", pid_, kind).c_str(), O_RDONLY | O_CLOEXEC));
    }

private:
    pid_t pid_ = -1;
    bool ready_ = false;
};

} // namespace

std::optional<std::string> CafeNetwork::Unavailable()
{
    if (::geteuid() != 0)
        return "the café's network namespaces need root";
    return std::nullopt;
}

std::string CafeNetwork::PcAddress(int pc)
{
    // Index 0 gets 11 as its last number, which keeps clear of the server's 1; index 243 gets 254,
    // the last host of the /24 network.
    return platform::FormatNarrow("192.168.29.%d", 11 + pc);
}

std::string CafeNetwork::PcName(int pc)
{
    // Counts from 1 where the index counts from 0: index 0 is PC01 and index 9 is PC10.
    return platform::FormatNarrow("PC%02d", pc + 1);
}

CafePlace CafeNetwork::Console() const
{
    // The descriptors in a place are only lent: they stay open as long as this object lives.
    return {-1, consoleHostName_.get()};
}

CafePlace CafeNetwork::Pc(int pc) const
{
    // An index for which no PC was made, a negative one included, throws std::out_of_range.
    const PcPlace& place = pcs_.at(static_cast<size_t>(pc));
    return {place.network.get(), place.hostName.get(), place.mounts.get()};
}

// The descriptor of the first network is opened before unshare, since it is the way back that
// Outside uses.
CafeNetwork::CafeNetwork(int pcs) : outside_(::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC))
{
    if (!outside_.valid() || ::unshare(CLONE_NEWNET) != 0) {
        error_ = std::string("unshare: ") + std::strerror(errno);
        return;
    }
    const CafePlace server = Server();
    if (!Run(server, {"ip", "link", "set", "lo", "up"}) ||
        !Run(server, {"ip", "link", "add", kBridge, "type", "bridge"}) ||
        !Run(server, {"ip", "addr", "add", ServerAddress() + kPrefixLength, "dev", kBridge}) ||
        !Run(server, {"ip", "link", "set", kBridge, "up"}))
        return;
    const NamespaceHolder console(ConsoleName(), CLONE_NEWUTS);
    // The descriptor keeps the host name's namespace once the holder ends with the constructor.
    consoleHostName_ = console.Open("uts");
    if (!console.Ready() || !consoleHostName_.valid()) {
        error_ = "the console's host name was not made";
        return;
    }
    for (int pc = 0; pc < pcs; ++pc)
        if (!AddPc(pc))
            return;
}

// Only the calling thread changes networks, but a process started by the action inherits the
// network and stays there after the thread has returned.
bool CafeNetwork::Outside(const std::function<void()>& action) const
{
    // Opened before leaving, so that the way back is certain to exist before the thread goes.
    const platform::UniqueFd cafe(::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC));
    if (!cafe.valid() || ::setns(outside_.get(), CLONE_NEWNET) != 0)
        return false;
    action();
    // A test left outside would run the café on the machine's own network.
    if (::setns(cafe.get(), CLONE_NEWNET) != 0) {
        std::fputs("the test cannot go back into the café's network\n", stderr);
        std::abort();
    }
    return true;
}

bool CafeNetwork::AddPc(int pc)
{
    // Must live until the link is made, because the ip command finds the PC's network through this
    // child's process id.
    const NamespaceHolder holder(PcName(pc), CLONE_NEWNET | CLONE_NEWUTS | CLONE_NEWNS);
    PcPlace place{holder.Open("net"), holder.Open("uts"), holder.Open("mnt")};
    if (!holder.Ready() || !place.network.valid() || !place.hostName.valid() || !place.mounts.valid()) {
        error_ = "the namespaces of " + PcName(pc) + " were not made";
        return false;
    }
    const std::string port = platform::FormatNarrow("pc%d", pc + 1);
    // Takes the descriptor numbers before place is moved from; the move passes on ownership and
    // the numbers stay the same.
    const CafePlace inside{place.network.get(), place.hostName.get(), place.mounts.get()};
    pcs_.push_back(std::move(place));
    // The link joins two ends: for PC 0, pc1 on the server's bridge and eth0 inside the PC. It has
    // to exist before either end can be set up.
    return Run(Server(), {"ip", "link", "add", port, "type", "veth", "peer", "name", "eth0", "netns",
                          std::to_string(holder.Pid())}) &&
           Run(Server(), {"ip", "link", "set", port, "master", kBridge, "up"}) &&
           Run(inside, {"ip", "link", "set", "lo", "up"}) &&
           Run(inside, {"ip", "addr", "add", PcAddress(pc) + kPrefixLength, "dev", "eth0"}) &&
           Run(inside, {"ip", "link", "set", "eth0", "up"});
}

bool CafeNetwork::Run(const CafePlace& place, std::vector<std::string> command)
{
    std::string text;
    // Put together before the command is moved away below, as the error message needs the words.
    for (const std::string& word : command)
        text += (text.empty() ? "" : " ") + word;
    const std::optional<int> code = RunInPlace(place, CafeCommand{std::move(command), {}, {}, false, -1});
    // An empty result is not equal to 0, so a command that gave no exit code fails as well and is
    // reported without a number.
    if (code == 0)
        return true;
    error_ = "\"" + text + "\" failed" + (code ? " with " + std::to_string(*code) : std::string(" to end"));
    return false;
}
