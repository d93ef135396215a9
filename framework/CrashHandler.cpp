/*
 * Catches fatal signals and has a fresh copy of the same executable report on the crashed process.
 * InstallCrashHandler prepares the path, the arguments and the signal actions beforehand.
 * OnFatalSignal then fills g_record, forks and starts the copy with "-dump", which reads g_record
 * by its address from the waiting parent. Other threads call InstallThreadCrashStack after that
 * installation to get a signal stack of their own.
 */
#include "framework/CrashHandler.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/ucontext.h>
#include <sys/wait.h>
#include <unistd.h>

#include "framework/CrashDump.h"

extern char** environ;

namespace {

constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
// After a stack overflow the normal stack has no room for the handler, so it runs on a separate
// one.
constexpr size_t kAltStackSize = 64 * 1024;
constexpr int kMaxFrames = 64;

// Everything the handler uses is prepared at install time: it only copies, writes digits and
// makes system calls.
struct Prepared {
    char exe[4096] = {};
    char pid[24] = {};
    char record[24] = {};
    char thread[24] = {};
    char* argv[9] = {};
    volatile sig_atomic_t installed = 0;
};
Prepared g_prepared;
CrashRecord g_record;
volatile sig_atomic_t g_crashing = 0;

void WriteDecimal(char* out, int64_t value)
{
    char digits[24];
    int count = 0;
    const bool negative = value < 0;
    // Negating as unsigned also works for the smallest int64_t, whose positive value does not fit
    // in the signed type.
    uint64_t rest = negative ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    do {
        // Digits come out lowest first, 120 as 0, 2, 1, and the last loop turns them round.
        digits[count++] = static_cast<char>('0' + rest % 10);
        rest /= 10;
    } while (rest != 0);
    if (negative)
        *out++ = '-';
    while (count > 0)
        *out++ = digits[--count];
    *out = '\0';
}

void WriteHex(char* out, uint64_t value)
{
    static const char kDigits[] = "0123456789abcdef";
    *out++ = '0';
    *out++ = 'x';
    // Sixteen digits, the "0x" and the final null take 19 of the 24 bytes in Prepared::record.
    for (int shift = 60; shift >= 0; shift -= 4)
        *out++ = kDigits[(value >> shift) & 0xf];
    *out = '\0';
}

void OnFatalSignal(int signal, siginfo_t* info, void* context)
{
    const int64_t thread = syscall(SYS_gettid);
    if (g_crashing != 0) {
        // The recorded thread tells a fault inside the handler from a crash in a second thread.
        if (g_record.thread == thread)
            _exit(1); // the handler itself failed
        for (;;)
            pause(); // another thread reports; the process ends with it
    }
    g_crashing = 1;
    g_record.signal = signal;
    g_record.code = info ? info->si_code : 0;
    g_record.thread = thread;
    const auto* ucontext = static_cast<const ucontext_t*>(context);
    if (ucontext) {
        for (int i = 0; i < NGREG && i < 23; ++i)
            g_record.registers[i] = static_cast<uint64_t>(ucontext->uc_mcontext.gregs[i]);
    }
    const bool faultSignal = signal == SIGSEGV || signal == SIGBUS || signal == SIGFPE || signal == SIGILL;
    // SIGABRT brings no fault address, so the instruction pointer stands in; the registers must
    // therefore be copied first.
    g_record.faultAddress = faultSignal && info ? reinterpret_cast<uint64_t>(info->si_addr)
                                                : (ucontext ? g_record.registers[REG_RIP] : 0);
    g_record.magic = CrashRecord::kMagic;
    // Written again because the process may have forked since the handler was installed.
    WriteDecimal(g_prepared.pid, getpid());
    WriteDecimal(g_prepared.thread, thread);

    // The fork system call itself: no fork handlers of the libraries (which may take locks the
    // crashed thread holds), and the child only starts the dump program.
    const pid_t child = static_cast<pid_t>(syscall(SYS_fork));
    if (child == 0) {
        execve(g_prepared.exe, g_prepared.argv, environ);
        _exit(127);
    }
    if (child > 0) {
        // Under Yama's ptrace scope 1 only a named tracer may attach to its parent.
        prctl(PR_SET_PTRACER, static_cast<unsigned long>(child), 0, 0, 0);
        // Waiting keeps this process and its memory in place while the child reads them.
        int status = 0;
        while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
    }
    _exit(1);
}

struct ThreadStack {
    void* memory = nullptr;
    ~ThreadStack()
    {
        if (!memory)
            return;
        // The kernel must give up the stack before it is freed, or a later signal would run on
        // freed memory.
        stack_t off{};
        off.ss_flags = SS_DISABLE;
        sigaltstack(&off, nullptr);
        std::free(memory);
    }
};

} // namespace

void InstallThreadCrashStack()
{
    thread_local ThreadStack stack;
    // Before InstallCrashHandler has succeeded this does nothing, and a second call on the same
    // thread changes nothing.
    if (!g_prepared.installed || stack.memory)
        return;
    stack.memory = std::malloc(kAltStackSize);
    if (!stack.memory)
        return;
    stack_t alternate{};
    alternate.ss_sp = stack.memory;
    alternate.ss_size = kAltStackSize;
    if (sigaltstack(&alternate, nullptr) != 0) {
        std::free(stack.memory);
        stack.memory = nullptr;
    }
}

void InstallCrashHandler()
{
    if (g_prepared.installed)
        return;
    // readlink adds no final null, so one byte is kept back for it.
    const ssize_t length = readlink("/proc/self/exe", g_prepared.exe, sizeof g_prepared.exe - 1);
    if (length <= 0)
        return;
    g_prepared.exe[length] = '\0';
    WriteDecimal(g_prepared.pid, getpid());
    WriteHex(g_prepared.record, reinterpret_cast<uint64_t>(&g_record));
    static char dump[] = "-dump", p[] = "-p", e[] = "-e", t[] = "-t";
    // The pointers lead to the buffers in g_prepared, so digits the handler writes there later
    // reach the new program without a change to argv. Eight arguments and the null fill its nine
    // places.
    char* argv[] = {g_prepared.exe, dump, p, g_prepared.pid, e, g_prepared.record, t, g_prepared.thread, nullptr};
    std::memcpy(g_prepared.argv, argv, sizeof argv);

    struct sigaction action {};
    action.sa_sigaction = OnFatalSignal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (const int signal : kFatalSignals)
        sigaction(signal, &action, nullptr);
    // Must come before the next call, which returns at once while installed is 0.
    g_prepared.installed = 1;
    InstallThreadCrashStack();
}
