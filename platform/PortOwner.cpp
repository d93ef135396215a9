/*
 * Finds which socket, user or process stands behind a local port or an IPv4 TCP connection. Port
 * questions read the /proc/net tables; connection questions can also go to the kernel's socket
 * diagnostics, with the table as the fallback in KernelConnectionLookup. Both ways lead to a
 * socket inode, and the inode leads to a process by searching the descriptor links under /proc.
 * These are separate snapshots, so a socket or process may vanish between the steps and simply is
 * not found.
 */
#include "platform/PortOwner.h"

#include "platform/BoundedRead.h"
#include "platform/UniqueFd.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <memory>
#include <string>

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

// These bounds keep one lookup finite whatever /proc lists; past a bound the search ends as if
// there were no more entries.
constexpr size_t kMaxTableBytes = 64 * 1024 * 1024;
constexpr size_t kMaxProcesses = size_t{1} << 22;
constexpr size_t kMaxDescriptorsPerProcess = size_t{1} << 20;
constexpr std::string_view kListenState = "0A";
constexpr uint32_t kDiagnosticsSequence = 1;
// The kernel answers before the question's send returns; the wait is only a bound.
constexpr int kDiagnosticsWaitMs = 1000;

// Runs of blanks count as one separator, since the tables pad their columns. The fields are views
// into the line and live only as long as its text.
std::vector<std::string_view> Fields(std::string_view line)
{
    std::vector<std::string_view> fields;
    size_t pos = 0;
    while (pos < line.size()) {
        const size_t start = line.find_first_not_of(' ', pos);
        if (start == std::string_view::npos)
            break;
        size_t end = line.find(' ', start);
        if (end == std::string_view::npos)
            end = line.size();
        fields.push_back(line.substr(start, end - start));
        pos = end;
    }
    return fields;
}

// The whole text must be a number: "12a" in base 10 fails although from_chars reads 12 from it.
// Empty text and values too large for Number fail too.
template <typename Number>
bool ParseNumber(std::string_view text, Number& value, int base)
{
    const auto [last, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    return error == std::errc() && last == text.data() + text.size();
}

// Does the descriptor folder of the process hold one of the sockets?
bool HoldsSocket(int procFolder, const char* pid, const std::vector<uint64_t>& inodes)
{
    const std::string fdFolder = std::string(pid) + "/fd";
    // Fails for a process that has ended or whose descriptors this process may not read; both
    // count as not holding the socket.
    const int fd = ::openat(procFolder, fdFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const std::unique_ptr<DIR, int (*)(DIR*)> folder(::fdopendir(fd), ::closedir);
    // fdopendir takes over the descriptor only when it succeeds, so after a failure it is still
    // ours to close.
    if (!folder) {
        ::close(fd);
        return false;
    }
    for (size_t count = 0; count < kMaxDescriptorsPerProcess; ++count) {
        const dirent* item = ::readdir(folder.get());
        if (!item)
            break;
        char target[64];
        // readlinkat writes no terminating zero, so the view below is built from the returned
        // length. Entries that are no links, such as "." and "..", fail here and are skipped.
        const ssize_t length = ::readlinkat(::dirfd(folder.get()), item->d_name, target, sizeof target - 1);
        if (length <= 0)
            continue;
        const std::string_view link(target, static_cast<size_t>(length));
        if (!link.starts_with("socket:[") || !link.ends_with("]"))
            continue;
        uint64_t inode = 0;
        // The prefix takes 8 characters and the bracket 1: "socket:[12345]" has 14, so 5 are left
        // from position 8, "12345".
        if (ParseNumber(link.substr(8, link.size() - 9), inode, 10) &&
            std::find(inodes.begin(), inodes.end(), inode) != inodes.end())
            return true;
    }
    return false;
}

// One row of a /proc/net socket table; addresses as the kernel prints them (hex).
struct TableRow {
    // The text members point into the table given to ForEachRow and must not be kept beyond it.
    std::string_view localAddress;
    uint16_t localPort = 0;
    std::string_view remoteAddress;
    uint16_t remotePort = 0;
    std::string_view state;
    uid_t uid = 0;
    uint64_t inode = 0;
};

// "0100007F:1F90" gives the address text "0100007F" and port 0x1F90, which is 8080. The port is in
// host order, unlike those in a sockaddr_in.
bool ParseEndpoint(std::string_view field, std::string_view& address, uint16_t& port)
{
    const size_t colon = field.rfind(':');
    if (colon == std::string_view::npos || !ParseNumber(field.substr(colon + 1), port, 16))
        return false;
    address = field.substr(0, colon);
    return true;
}

// Calls row(TableRow) for every line that parses; the others are skipped.
template <typename Visit>
void ForEachRow(std::string_view table, Visit visit)
{
    size_t pos = 0;
    while (pos < table.size()) {
        size_t end = table.find('\n', pos);
        if (end == std::string_view::npos)
            end = table.size();
        // The heading line is dropped by the test below, because its first field has no colon at
        // its end.
        const std::vector<std::string_view> fields = Fields(table.substr(pos, end - pos));
        pos = end + 1;
        // sl, local address, remote address, state, queues, timer, retransmits, uid, timeout, inode
        if (fields.size() < 10 || !fields[0].ends_with(":"))
            continue;
        TableRow row;
        // Inode 0 marks a socket that no process holds any more, such as one in TIME_WAIT, so it
        // could not lead to an owner.
        if (!ParseEndpoint(fields[1], row.localAddress, row.localPort) ||
            !ParseEndpoint(fields[2], row.remoteAddress, row.remotePort) || !ParseNumber(fields[7], row.uid, 10) ||
            !ParseNumber(fields[9], row.inode, 10) || row.inode == 0)
            continue;
        row.state = fields[3];
        visit(row);
    }
}

// An IPv4 address field of a table holds the address's four bytes as one native integer.
bool SameIpv4(std::string_view field, in_addr address)
{
    uint32_t value = 0;
    return field.size() == 8 && ParseNumber(field, value, 16) && value == address.s_addr;
}

// An unreadable table becomes an empty one, so callers see no rows instead of an error.
std::string ReadTable(const char* path)
{
    return ReadFileBounded(path, kMaxTableBytes).value_or("");
}

// Gone and NoAnswer are kept apart because only NoAnswer justifies asking elsewhere; Gone is a
// definite answer.
enum class Diagnosis {
    Found,
    Gone, // the kernel answered with another socket: a listener, or a closed one that lingers
    NoAnswer, // none it knows of, or no socket diagnostics
};

// One question to the kernel's socket diagnostics: the IPv4 TCP socket with exactly these ends.
Diagnosis AskForSocket(const sockaddr_in& local, const sockaddr_in& remote, ConnectionSocket& found)
{
    const UniqueFd channel(::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG));
    if (!channel.valid())
        return Diagnosis::NoAnswer;
    struct {
        nlmsghdr header;
        inet_diag_req_v2 request;
    } question{};
    question.header.nlmsg_len = sizeof question;
    question.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    question.header.nlmsg_flags = NLM_F_REQUEST;
    question.header.nlmsg_seq = kDiagnosticsSequence;
    question.request.sdiag_family = AF_INET;
    question.request.sdiag_protocol = IPPROTO_TCP;
    question.request.idiag_states = ~0U;
    // Ports and addresses go in network byte order, just as sockaddr_in holds them.
    question.request.id.idiag_sport = local.sin_port;
    question.request.id.idiag_dport = remote.sin_port;
    question.request.id.idiag_src[0] = local.sin_addr.s_addr;
    question.request.id.idiag_dst[0] = remote.sin_addr.s_addr;
    // The cookie would pin one particular socket; this value tells the kernel to match by the ends
    // alone.
    question.request.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
    question.request.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
    // The zeroed nl_pid addresses the kernel itself.
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    if (::sendto(channel.get(), &question, sizeof question, 0, reinterpret_cast<const sockaddr*>(&kernel),
                 sizeof kernel) != static_cast<ssize_t>(sizeof question))
        return Diagnosis::NoAnswer;
    pollfd wait{channel.get(), POLLIN, 0};
    if (::poll(&wait, 1, kDiagnosticsWaitMs) != 1)
        return Diagnosis::NoAnswer;
    char answer[8192];
    sockaddr_nl sender{};
    socklen_t senderLength = sizeof sender;
    const ssize_t length = ::recvfrom(channel.get(), answer, sizeof answer, MSG_DONTWAIT,
                                      reinterpret_cast<sockaddr*>(&sender), &senderLength);
    // The answer is one message from the kernel: the socket, or an error (ENOENT: none known).
    nlmsghdr header{};
    inet_diag_msg socket{};
    // A sender with a port id other than 0 is another process and not the kernel, so its message
    // is not used.
    if (length < static_cast<ssize_t>(NLMSG_LENGTH(sizeof socket)) || sender.nl_pid != 0)
        return Diagnosis::NoAnswer;
    // Copied out rather than cast, since the character buffer need not be aligned for these
    // structures.
    std::memcpy(&header, answer, sizeof header);
    // An error reply carries another message type and so ends as NoAnswer. The length in the
    // header is held against the bytes received before the body is read.
    if (header.nlmsg_type != SOCK_DIAG_BY_FAMILY || header.nlmsg_seq != kDiagnosticsSequence ||
        header.nlmsg_len < NLMSG_LENGTH(sizeof socket) || header.nlmsg_len > static_cast<size_t>(length))
        return Diagnosis::NoAnswer;
    std::memcpy(&socket, answer + NLMSG_HDRLEN, sizeof socket);
    // The kernel's lookup can fall back to a listener on the local port, whose remote end is
    // empty; comparing all four values keeps it from passing as the connection.
    const bool sameEnds = socket.id.idiag_sport == local.sin_port && socket.id.idiag_dport == remote.sin_port &&
                          socket.id.idiag_src[0] == local.sin_addr.s_addr &&
                          socket.id.idiag_dst[0] == remote.sin_addr.s_addr;
    if (socket.idiag_family != AF_INET || socket.idiag_state == TCP_LISTEN || !sameEnds || socket.idiag_inode == 0)
        return Diagnosis::Gone;
    found = ConnectionSocket{socket.idiag_uid, socket.idiag_inode};
    return Diagnosis::Found;
}

// The connection's socket from the socket diagnostics. When the kernel knows no such socket, the
// connection's other end, which this process holds, tells a socket that has gone from a kernel
// without diagnostics.
Diagnosis DiagnoseConnection(const sockaddr_in& local, const sockaddr_in& remote, ConnectionSocket& found)
{
    // The order of the ends decides whose socket is meant: local is the end being looked for, and
    // the second question below swaps the two.
    const Diagnosis peer = AskForSocket(local, remote, found);
    if (peer != Diagnosis::NoAnswer)
        return peer;
    ConnectionSocket ownEnd;
    // Any answer about the own end proves that diagnostics work, so the missing first socket is
    // Gone. Silence on both leaves the matter open.
    return AskForSocket(remote, local, ownEnd) == Diagnosis::NoAnswer ? Diagnosis::NoAnswer : Diagnosis::Gone;
}

// The first process that holds one of the socket inodes; 0 when none is visible. With an owner,
// only the processes of that user are looked into.
pid_t FindInodeHolder(const std::vector<uint64_t>& inodes, std::optional<uid_t> owner = std::nullopt)
{
    // Nothing can match an empty list, so the costly walk through every process is spared.
    if (inodes.empty())
        return 0;
    const std::unique_ptr<DIR, int (*)(DIR*)> folder(::opendir("/proc"), ::closedir);
    if (!folder)
        return 0;
    for (size_t count = 0; count < kMaxProcesses; ++count) {
        const dirent* item = ::readdir(folder.get());
        if (!item)
            break;
        pid_t pid = 0;
        // /proc also holds names such as "self" and "net"; only whole positive numbers are
        // processes.
        if (!ParseNumber(std::string_view(item->d_name), pid, 10) || pid <= 0)
            continue;
        // A process folder belongs to the process's effective user.
        struct stat info {};
        // This is cheaper than reading a descriptor folder, and a process that ended meanwhile
        // fails the fstatat and is passed over.
        if (owner && (::fstatat(::dirfd(folder.get()), item->d_name, &info, 0) != 0 || info.st_uid != *owner))
            continue;
        if (HoldsSocket(::dirfd(folder.get()), item->d_name, inodes))
            return pid;
    }
    return 0;
}

} // namespace

// One port can give several inodes, for instance when sockets are bound to different addresses or
// share it.
std::vector<uint64_t> SocketInodesOnPort(std::string_view table, uint16_t port, bool listeningOnly)
{
    std::vector<uint64_t> inodes;
    ForEachRow(table, [&](const TableRow& row) {
        if (row.localPort == port && (!listeningOnly || row.state == kListenState))
            inodes.push_back(row.inode);
    });
    return inodes;
}

// TCP counts listening sockets only, so a client connection that happens to use the port is no
// owner. UDP has no listening state, so there every socket bound to the port counts. IPv4 and IPv6
// inodes are gathered first and searched for in a single walk.
pid_t FindPortOwner(uint16_t port, PortProtocol protocol)
{
    const bool tcp = protocol == PortProtocol::Tcp;
    std::vector<uint64_t> inodes;
    static constexpr const char* kTcpTables[] = {"/proc/net/tcp", "/proc/net/tcp6"};
    static constexpr const char* kUdpTables[] = {"/proc/net/udp", "/proc/net/udp6"};
    for (const char* table : tcp ? kTcpTables : kUdpTables) {
        const std::vector<uint64_t> found = SocketInodesOnPort(ReadTable(table), port, tcp);
        inodes.insert(inodes.end(), found.begin(), found.end());
    }
    return FindInodeHolder(inodes);
}

// The ports are converted to host order to match the parsed rows, while the addresses are compared
// as stored. The first matching row wins.
std::optional<ConnectionSocket> ConnectionSocketInTable(std::string_view table, const sockaddr_in& local,
                                                       const sockaddr_in& remote)
{
    std::optional<ConnectionSocket> found;
    ForEachRow(table, [&](const TableRow& row) {
        if (!found && row.localPort == ntohs(local.sin_port) && row.remotePort == ntohs(remote.sin_port) &&
            row.state != kListenState && SameIpv4(row.localAddress, local.sin_addr) &&
            SameIpv4(row.remoteAddress, remote.sin_addr))
            found = ConnectionSocket{row.uid, row.inode};
    });
    return found;
}

std::optional<ConnectionSocket> FindConnectionSocket(const sockaddr_in& local, const sockaddr_in& remote,
                                                     SocketLookup lookup)
{
    if (lookup == SocketLookup::Table)
        return ConnectionSocketInTable(ReadTable("/proc/net/tcp"), local, remote);
    ConnectionSocket found;
    return DiagnoseConnection(local, remote, found) == Diagnosis::Found ? std::optional(found) : std::nullopt;
}

// The table is read only when diagnostics gave no answer. A Gone result is returned as nothing at
// once, without a second search for a socket the kernel has already ruled out.
std::optional<ConnectionSocket> KernelConnectionLookup::FindSocket(const sockaddr_in& local, const sockaddr_in& remote)
{
    ConnectionSocket found;
    const Diagnosis diagnosis = DiagnoseConnection(local, remote, found);
    if (diagnosis == Diagnosis::NoAnswer)
        return ConnectionSocketInTable(ReadTable("/proc/net/tcp"), local, remote);
    return diagnosis == Diagnosis::Found ? std::optional(found) : std::nullopt;
}

// Limiting the walk to one user's processes saves reading the others' descriptors; a holder
// running under another effective user is therefore not found and gives 0.
pid_t KernelConnectionLookup::FindSocketHolder(uint64_t inode, uid_t user)
{
    return FindInodeHolder({inode}, user);
}

// Created at the first call, which the language makes happen once even with several threads.
CurrentInstance<ConnectionLookup>& CurrentConnectionLookup()
{
    static CurrentInstance<ConnectionLookup> instance(std::make_shared<KernelConnectionLookup>());
    return instance;
}

// The table names the socket's user directly, so no process folder has to be readable. Only IPv4
// listeners are seen, and the first one on the port decides.
std::optional<uid_t> FindListenerUser(uint16_t port)
{
    std::optional<uid_t> user;
    // The table text is a temporary that lasts until this call ends; the user id is copied out, so
    // nothing points into it afterwards.
    ForEachRow(ReadTable("/proc/net/tcp"), [&](const TableRow& row) {
        if (!user && row.localPort == port && row.state == kListenState)
            user = row.uid;
    });
    return user;
}

} // namespace platform
