/*
 * Calls onEnd once when the desktop session ends, learning of it from two signals or from Qt's
 * warning about a broken display connection. The signal handler only writes a note to a pipe; a
 * socket notifier then has the event loop read it, where logging and callbacks are possible. The
 * message hook watches Qt's warnings and passes each message on to the earlier handler. Handlers
 * have no object of their own, so the state they need is global and only one watch may live at a
 * time.
 */
#include "platform/ui/SessionEndWatch.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <iterator>

#include <QSocketNotifier>
#include <QString>
#include <QtGlobal>

#include "platform/Format.h"

namespace ui {

namespace {

// logind's stop of a session sends both; a terminal's hang-up the second.
constexpr int kSessionSignals[] = {SIGTERM, SIGHUP};
// How Qt's X11 layer says it lost the display, right before it ends the process.
constexpr char kBrokenDisplayWarning[] = "The X11 connection broke";

struct SignalNote {
    int signal = 0;
    int code = 0;
    pid_t sender = 0;
    uid_t user = 0;
};

std::atomic<int> g_signalPipe{-1};
std::atomic<SessionEndWatch*> g_watch{nullptr};
struct sigaction g_previousActions[std::size(kSessionSignals)];
QtMessageHandler g_previousMessages = nullptr;

// Only async-signal-safe calls may stand here, so no logging or allocation. A note is far smaller
// than PIPE_BUF and is therefore written whole or not at all; a full pipe drops it instead of
// blocking. errno is put back for the code that was interrupted.
void OnSignal(int signal, siginfo_t* info, void*)
{
    const int savedErrno = errno;
    const SignalNote note{signal, info->si_code, info->si_pid, info->si_uid};
    if (const int pipe = g_signalPipe.load(); pipe >= 0)
        (void)!::write(pipe, &note, sizeof note);
    errno = savedErrno;
}

} // namespace

// What is said about the sender can be trusted only for kill() and tgkill(), which the kernel
// fills in; a queued signal carries what its sender wrote.
bool SignalEndsSession(int code, uid_t sender)
{
    // A process of root's using kill() gives true, one of user 1000 gives false, and a queued
    // signal gives false whatever user it names.
    return code == SI_KERNEL || ((code == SI_USER || code == SI_TKILL) && sender == 0);
}

class SessionEndWatch::MessageHook {
public:
    static void OnMessage(QtMsgType type, const QMessageLogContext& context, const QString& text)
    {
        // The watch acts before the message goes on, because the process ends soon after this
        // warning.
        if (type == QtWarningMsg && text.startsWith(QLatin1String(kBrokenDisplayWarning)))
            if (SessionEndWatch* watch = g_watch.load())
                watch->DisplayBroke();
        g_previousMessages(type, context, text);
    }
};

SessionEndWatch::SessionEndWatch(Hooks hooks) : hooks_(std::move(hooks))
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
        signalRead_ = platform::UniqueFd(fds[0]);
        signalWrite_ = platform::UniqueFd(fds[1]);
        notifier_ = std::make_unique<QSocketNotifier>(signalRead_.get(), QSocketNotifier::Read);
        QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { ReadSignals(); });
        // Set before the handlers are installed, so that the first signal already finds the pipe.
        g_signalPipe = signalWrite_.get();
        struct sigaction action = {};
        action.sa_sigaction = OnSignal;
        action.sa_flags = SA_SIGINFO | SA_RESTART;
        sigemptyset(&action.sa_mask);
        for (size_t i = 0; i < std::size(kSessionSignals); ++i)
            ::sigaction(kSessionSignals[i], &action, &g_previousActions[i]);
    } else {
        Log(L"*** ERROR *** The end of the desktop session cannot be learnt from signals.");
    }
    g_watch = this;
    g_previousMessages = qInstallMessageHandler(MessageHook::OnMessage);
}

SessionEndWatch::~SessionEndWatch()
{
    qInstallMessageHandler(g_previousMessages);
    g_watch = nullptr;
    // The notifier exists only when the signal handlers were installed. They are restored before
    // the pipe is withdrawn, and the members close its ends after this body.
    if (notifier_) {
        for (size_t i = 0; i < std::size(kSessionSignals); ++i)
            ::sigaction(kSessionSignals[i], &g_previousActions[i], nullptr);
        g_signalPipe = -1;
    }
}

void SessionEndWatch::ReadSignals()
{
    SignalNote note;
    // The pipe does not block, so the loop ends when no whole note is left.
    while (::read(signalRead_.get(), &note, sizeof note) == static_cast<ssize_t>(sizeof note)) {
        if (SignalEndsSession(note.code, note.user)) {
            Log(platform::Format(L"The desktop session ends (signal %d from pid %d).", note.signal,
                                 note.sender));
            End();
        } else {
            Log(platform::Format(L"*** WARNING *** Signal %d from pid %d of user %u ignored: only the system "
                                 L"ends the desktop session.",
                                 note.signal, note.sender, note.user));
        }
    }
}

void SessionEndWatch::DisplayBroke()
{
    // Without a displayGone hook the display counts as still there.
    const bool gone = hooks_.displayGone && hooks_.displayGone();
    Log(gone ? L"The display is gone: the desktop session ended."
             : L"*** WARNING *** The connection to the display broke while the display still serves "
               L"others: no end of the desktop session.");
    if (gone)
        End();
}

void SessionEndWatch::Log(const std::wstring& line) const
{
    if (hooks_.log)
        hooks_.log(line);
}

void SessionEndWatch::End()
{
    // exchange lets only the first caller through: SIGTERM followed by SIGHUP logs two lines but
    // calls onEnd once.
    if (!ended_.exchange(true) && hooks_.onEnd)
        hooks_.onEnd();
}

} // namespace ui
