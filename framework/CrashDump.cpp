/*
 * Writes a text report about another process, named on the command line by process id, thread id
 * and record address. WriteCrashDump parses these, lets WriteReport build the report in memory and
 * then stores it in a file in the dump folder. WriteReport stops the threads with ptrace, copies
 * the crash record out of the process's memory, unwinds each stopped thread, detaches, and adds
 * the memory map. The threads must stay stopped until the last backtrace is done.
 */
#include "framework/CrashDump.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <cxxabi.h>
#include <fstream>
#include <optional>
#include <sstream>
#include <string_view>
#include <thread>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <libunwind-ptrace.h>
#include <sys/ptrace.h>
#include <sys/stat.h>
#include <sys/ucontext.h>
#include <sys/wait.h>
#include <unistd.h>

#include "framework/Log.h"
#include "platform/TextCodec.h"
#include "platform/UniqueFd.h"

namespace {

constexpr int kMaxFrames = 64;
constexpr int kAttachTries = 100; // the crashed process names its tracer just after starting it
// A hundred tries at this pause give the crashed process about two seconds to name its tracer.
constexpr std::chrono::milliseconds kAttachPause{20};

struct DumpTarget {
    pid_t pid = 0;
    uint64_t record = 0;
    pid_t thread = 0;
};

// Reads option and value pairs after the first word, in any order. -p and -t are required; without
// -e the record address stays 0, which ReadRecord refuses. "-dump -p 120 -e 0x5000 -t 121" gives
// pid 120, record 0x5000 and thread 121.
std::optional<DumpTarget> ParseTarget(const std::wstring& commandLine)
{
    std::istringstream words(platform::ToUtf8(commandLine));
    std::string word;
    words >> word; // -dump
    DumpTarget target;
    bool pid = false;
    bool thread = false;
    while (words >> word) {
        std::string value;
        if (!(words >> value))
            return std::nullopt;
        char* end = nullptr;
        errno = 0;
        const unsigned long long number = std::strtoull(value.c_str(), &end, word == "-e" ? 16 : 10);
        // errno catches a number too large for 64 bits, and the two end tests catch a value with
        // no digits or with something after them, such as "12x".
        if (errno != 0 || end == value.c_str() || *end != '\0')
            return std::nullopt;
        // The upper bound keeps the number within the positive range of a 32-bit pid_t.
        if (word == "-p" && number > 0 && number < (1ull << 31)) {
            target.pid = static_cast<pid_t>(number);
            pid = true;
        } else if (word == "-t" && number > 0 && number < (1ull << 31)) {
            target.thread = static_cast<pid_t>(number);
            thread = true;
        } else if (word == "-e") {
            target.record = number;
        } else {
            return std::nullopt;
        }
    }
    if (!pid || !thread)
        return std::nullopt;
    return target;
}

std::string Hex(uint64_t value)
{
    char text[24];
    std::snprintf(text, sizeof text, "0x%016llx", static_cast<unsigned long long>(value));
    return text;
}

std::string ReadSmallFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string Trimmed(std::string text)
{
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    return text;
}

std::vector<pid_t> Threads(pid_t pid)
{
    std::vector<pid_t> threads;
    const std::string folder = "/proc/" + std::to_string(pid) + "/task";
    DIR* tasks = opendir(folder.c_str());
    if (!tasks)
        return threads;
    while (const dirent* entry = readdir(tasks)) {
        // "." and ".." convert to 0 and are passed over.
        const long tid = std::strtol(entry->d_name, nullptr, 10);
        if (tid > 0)
            threads.push_back(static_cast<pid_t>(tid));
    }
    closedir(tasks);
    return threads;
}

// Seizes and stops the thread; false when it cannot be traced.
bool StopThread(pid_t tid, int& error)
{
    for (int attempt = 0; attempt < kAttachTries; ++attempt) {
        // PTRACE_SEIZE attaches without stopping the thread, so PTRACE_INTERRUPT has to follow.
        // The wait then makes sure the stop has happened before registers are read; __WALL makes
        // it cover threads that are not ordinary child processes.
        if (ptrace(PTRACE_SEIZE, tid, nullptr, nullptr) == 0) {
            if (ptrace(PTRACE_INTERRUPT, tid, nullptr, nullptr) != 0) {
                error = errno;
                ptrace(PTRACE_DETACH, tid, nullptr, nullptr);
                return false;
            }
            int status = 0;
            while (waitpid(tid, &status, __WALL) < 0 && errno == EINTR) {
            }
            return true;
        }
        error = errno;
        // Only EPERM is worth another try: the handler calls PR_SET_PTRACER after it has forked,
        // so the first attempts may come too early. Other errors, such as a thread already gone,
        // are final.
        if (error != EPERM)
            return false;
        std::this_thread::sleep_for(kAttachPause);
    }
    return false;
}

std::string Demangled(const char* name)
{
    int status = 0;
    char* plain = abi::__cxa_demangle(name, nullptr, nullptr, &status);
    // A name that is no mangled C++ name, such as a C function's, fails to demangle and is
    // returned as it stands.
    std::string result = status == 0 && plain ? plain : name;
    std::free(plain);
    return result;
}

void WriteBacktrace(std::ostream& out, pid_t tid)
{
    // The _UPT accessors read the other process through ptrace, so the thread must already be
    // stopped by this process.
    unw_addr_space_t space = unw_create_addr_space(&_UPT_accessors, 0);
    void* context = space ? _UPT_create(tid) : nullptr;
    unw_cursor_t cursor;
    if (!context || unw_init_remote(&cursor, space, context) != 0) {
        out << "  couldn't unwind the thread\n";
    } else {
        // The limit ends the walk even when a damaged stack never reaches its last frame.
        for (int frame = 0; frame < kMaxFrames; ++frame) {
            unw_word_t ip = 0;
            unw_get_reg(&cursor, UNW_REG_IP, &ip);
            char name[512];
            unw_word_t offset = 0;
            // In the crashed thread this mark separates the handler's own frames, printed before
            // it, from the code the signal interrupted.
            if (unw_is_signal_frame(&cursor) > 0)
                out << "  <signal handler called>\n";
            out << "  #" << frame << " " << Hex(ip);
            if (unw_get_proc_name(&cursor, name, sizeof name, &offset) == 0)
                out << " " << Demangled(name) << " + 0x" << std::hex << offset << std::dec;
            out << "\n";
            if (unw_step(&cursor) <= 0)
                break;
        }
    }
    if (context)
        _UPT_destroy(context);
    if (space)
        unw_destroy_addr_space(space);
}

// The address is valid only in the crashed process, hence the read through its /proc mem file. The
// bytes are taken as a CrashRecord unchanged, so both processes must agree on its layout.
bool ReadRecord(pid_t pid, uint64_t address, CrashRecord& record)
{
    const std::string path = "/proc/" + std::to_string(pid) + "/mem";
    const platform::UniqueFd memory(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!memory.valid() || address == 0)
        return false;
    const ssize_t read = ::pread(memory.get(), &record, sizeof record, static_cast<off_t>(address));
    // OnFatalSignal sets magic after the other fields, so a full read with the right magic means a
    // completely filled record.
    return read == static_cast<ssize_t>(sizeof record) && record.magic == CrashRecord::kMagic;
}

void WriteRecord(std::ostream& out, const CrashRecord& record)
{
    // The names match CrashRecord::registers by position: registers[16] prints as rip. Both have
    // 23 entries and must change together.
    static constexpr const char* kNames[] = {"r8",  "r9",  "r10", "r11", "r12", "r13",    "r14",    "r15",
                                             "rdi", "rsi", "rbp", "rbx", "rdx", "rax",    "rcx",    "rsp",
                                             "rip", "efl", "csgsfs", "err", "trapno", "oldmask", "cr2"};
    out << "Signal: " << record.signal << " (" << sigabbrev_np(record.signal) << ", " << strsignal(record.signal)
        << "), code " << record.code << "\n";
    out << "Fault address: " << Hex(record.faultAddress)
        << "\n";
    out << "Thread: " << record.thread << "\n\nRegisters:\n";
    for (size_t i = 0; i < std::size(kNames); ++i)
        out << "  " << kNames[i] << " "
            << Hex(record.registers[i])
            << "\n";
}

std::string DumpFileName()
{
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    const int milliseconds = static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000);
    std::tm local{};
    localtime_r(&seconds, &local);
    // The process id in the seed gives two dumps made in the same second different seeds, so their
    // names are unlikely to collide.
    std::srand(static_cast<unsigned>(seconds) ^ static_cast<unsigned>(getpid()));
    char name[64];
    // tm_year counts from 1900 and tm_mon from 0. Milliseconds take at least two digits: 7 becomes
    // 07, while 345 stays 345.
    std::snprintf(name, sizeof name, "%04d-%02d-%02d-%02d-%02d-%02d-%02d-%02d.dmp", local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, milliseconds,
                  std::rand() % 100);
    return name;
}

// The report of a process already stopped where it crashed; false with the reason written.
bool WriteReport(std::ostream& out, const DumpTarget& target)
{
    const std::string proc = "/proc/" + std::to_string(target.pid);
    const std::string exe = ReadSmallFile(proc + "/cmdline");
    struct stat info {};
    if (::stat(proc.c_str(), &info) != 0) {
        out << "couldn't open process " << target.pid << ": " << std::strerror(errno) << "\n";
        return false;
    }
    // cmdline separates its arguments with null bytes, so c_str() prints only the first of them,
    // the program's name.
    out << "Crash report of process " << target.pid << " (" << exe.c_str() << ")\n";
    std::vector<pid_t> stopped;
    int error = 0;
    // All threads are stopped before the first is unwound, so that the backtraces show one moment.
    // A thread that cannot be stopped is left out; the report fails only when none could be.
    for (const pid_t tid : Threads(target.pid)) {
        if (StopThread(tid, error))
            stopped.push_back(tid);
    }
    if (stopped.empty()) {
        out << "couldn't attach to process " << target.pid << ": " << std::strerror(error) << "\n";
        return false;
    }
    CrashRecord record;
    // Without the record only the signal and the registers are missing; the backtraces still
    // follow and the result is still true.
    if (ReadRecord(target.pid, target.record, record))
        WriteRecord(out, record);
    else
        out << "couldn't read the crash record at "
            << Hex(target.record) << "\n";
    for (const pid_t tid : stopped) {
        const std::string name = Trimmed(ReadSmallFile(proc + "/task/" + std::to_string(tid) + "/comm"));
        out << "\nThread " << tid << " \"" << name << "\"" << (tid == target.thread ? " (crashed)" : "") << ":\n";
        WriteBacktrace(out, tid);
    }
    // Unwinding needs the stops, so the detach waits until the last backtrace is written.
    for (const pid_t tid : stopped)
        ptrace(PTRACE_DETACH, tid, nullptr, nullptr);
    // A process started from the crash handler's fork is waited for by that handler, so the
    // crashed process still exists here and its map can be read after the detach.
    out << "\nMemory map:\n" << ReadSmallFile(proc + "/maps");
    return true;
}

} // namespace

bool WriteCrashDump(const std::wstring& commandLine, std::wstring* path)
{
    const std::wstring folder = GetExeFolder() + L"/dump";
    const std::string folderBytes = platform::ToUtf8(folder);
    // The mode given to mkdir has no effect on a folder that exists already, so the chmod below
    // sets it in that case too.
    if (::mkdir(folderBytes.c_str(), 0700) != 0 && errno != EEXIST)
        return false;
    ::chmod(folderBytes.c_str(), 0700);
    const std::string file = folderBytes + "/" + DumpFileName();
    std::ostringstream report;
    const std::optional<DumpTarget> target = ParseTarget(commandLine);
    bool written = false;
    // A failure here or in WriteReport still goes on to the file, which then holds the reason,
    // while written stays false.
    if (!target)
        report << "couldn't read the command line: " << platform::ToUtf8(commandLine) << "\n";
    else
        written = WriteReport(report, *target);
    const platform::UniqueFd out(::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    if (!out.valid())
        return false;
    const std::string text = report.str();
    for (size_t done = 0; done < text.size();) {
        // write may take only part of the text, so the loop goes on from done. A result of 0
        // counts as failure, or the loop might never end.
        const ssize_t wrote = ::write(out.get(), text.data() + done, text.size() - done);
        if (wrote <= 0)
            return false;
        done += static_cast<size_t>(wrote);
    }
    if (path)
        *path = platform::FromUtf8(file);
    return written;
}
