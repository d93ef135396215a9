/*
 * Brings up a remote session by running the configured program's verbs on a thread of its own, and
 * takes it down again. Run repeats TryOnce until it is ready, cancelled or out of attempts, and
 * tells the observer how it went. Stop works from another thread: it sets cancel_, which both the
 * default pause and the running verb watch, joins the thread and then removes the installation.
 * That order keeps the cleanup from running beside an attempt that is still installing.
 */
#include "launcher/RemoteAssistanceSession.h"

#include <algorithm>
#include <cstdio>
#include <cwctype>
#include <filesystem>
#include <system_error>

#include "framework/Log.h"
#include "launcher/SessionPassword.h"
#include "platform/Format.h"
#include "platform/Process.h"
#include "platform/ProcessList.h"
#include "platform/ServiceManager.h"
#include "platform/TextCodec.h"

namespace {

constexpr int kAttempts = 3;
constexpr std::chrono::milliseconds kAttemptPause{2000};
constexpr std::chrono::minutes kInstallTimeout{2};
constexpr std::chrono::seconds kVerbTimeout{30};
constexpr std::chrono::seconds kProcessEndGrace{2};

std::filesystem::path PathOf(const std::wstring& text)
{
    return std::filesystem::path(platform::ToUtf8(text));
}

std::wstring WithoutBlanks(std::wstring text)
{
    std::erase_if(text, [](wchar_t c) { return std::iswspace(c) != 0; });
    return text;
}

} // namespace

// The default pause waits on cancel_, so Stop cuts it short; the negation turns a set mark into
// the false that Run takes as the sign to end.
RemoteAssistanceSession::RemoteAssistanceSession(LauncherSettings settings, RemoteSessionObserver& observer,
                                                 platform::ServiceManager& services)
    : settings_(std::move(settings)), observer_(observer), services_(services),
      pause_([this](std::chrono::milliseconds time) { return !cancel_.WaitFor(time); })
{
}

RemoteAssistanceSession::~RemoteAssistanceSession()
{
    Stop();
}

void RemoteAssistanceSession::Start()
{
    // To be called once: assigning to a thread that is still joinable terminates the program.
    thread_ = std::thread([this] { Run(); });
}

void RemoteAssistanceSession::Stop()
{
    // The once flag lets the destructor follow an explicit Stop without a second cleanup; a call
    // made meanwhile from another thread waits for the first to finish.
    std::call_once(stopped_, [this] {
        // The mark is set before the join, which would otherwise wait out the running verb, up to
        // two minutes for the install, and the attempts after it.
        cancel_.Set();
        // Without a Start there is no thread to join, yet the cleanup below still runs.
        if (thread_.joinable())
            thread_.join();
        RemoveOwnInstallation();
        std::error_code ignored;
        if (!settings_.installFolder.empty())
            std::filesystem::remove_all(PathOf(settings_.installFolder), ignored);
    });
}

void RemoteAssistanceSession::RemoveOwnInstallation()
{
    // An invalid unit name skips just the uninstall; the program's processes are ended all the
    // same. Results are dropped, as there may be nothing to remove.
    if (platform::IsValidUnitName(settings_.unit))
        (void)services_.Uninstall(settings_.unit);
    if (!settings_.program.empty())
        (void)platform::EndProcessesOfExecutable(settings_.program, kProcessEndGrace);
}

void RemoteAssistanceSession::Run()
{
    for (int attempt = 1; attempt <= kAttempts; ++attempt) {
        observer_.OnStatus(kPreparingText);
        int code = 0;
        std::wstring id;
        std::wstring password;
        switch (TryOnce(code, id, password)) {
        case Attempt::Ready:
            // The state is stored before OnReady, so whoever reacts to that call at once already
            // finds SessionReady at 1.
            sessionReady_.store(1, std::memory_order_release);
            observer_.OnReady(id, password);
            observer_.OnStatus(kReadyText);
            return;
        // A cancelled attempt leaves the state and the status text as they are, because a stop is
        // no failure.
        case Attempt::Cancelled:
            return;
        case Attempt::Failed:
            break;
        }
        sessionReady_.store(code, std::memory_order_release);
        observer_.OnStatus(platform::Format(kFailedFormat, code));
        WriteLog(L"Remote assistance session failed to start. [%d]", code);
        // Pauses fall between attempts only: after the first and the second, not after the third.
        if (attempt < kAttempts && !pause_(kAttemptPause))
            return;
    }
}

RemoteAssistanceSession::Attempt RemoteAssistanceSession::TryOnce(int& code, std::wstring& id,
                                                                  std::wstring& password)
{
    const auto fail = [&](int error) {
        code = error;
        return Attempt::Failed;
    };
    if (settings_.program.empty())
        return fail(kNoProgram);
    std::error_code error;
    // This form of exists reports errors through its argument instead of throwing, so a path that
    // cannot be examined counts as missing.
    if (!std::filesystem::exists(PathOf(settings_.program), error))
        return fail(kProgramGone);
    // A unit or process left by an earlier attempt is cleared away before the new install. The
    // checks above come first, so a missing program leaves everything untouched.
    RemoveOwnInstallation();

    const std::wstring folder = PathOf(settings_.program).parent_path().wstring();
    const auto run = [&](const std::vector<std::wstring>& verb, std::string input,
                         std::chrono::milliseconds timeout) {
        std::vector<std::wstring> arguments{settings_.program};
        arguments.insert(arguments.end(), verb.begin(), verb.end());
        platform::PipedRunOptions options;
        options.input = std::move(input);
        options.timeout = timeout;
        options.workingFolder = folder;
        options.cancel = &cancel_;
        const platform::PipedRunResult result = platform::RunPiped(arguments, options);
        if (result.pipeFailed != 0)
            std::printf("Error On CreatePipe%d\n", result.pipeFailed);
        return result;
    };
    using End = platform::PipedRunResult::End;

    if (!settings_.installFolder.empty()) {
        std::filesystem::create_directories(PathOf(settings_.installFolder), error);
        std::filesystem::permissions(PathOf(settings_.installFolder), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::replace, error);
    }
    const platform::PipedRunResult install = run(settings_.installArguments, {}, kInstallTimeout);
    if (install.end == End::Cancelled)
        return Attempt::Cancelled;
    // Only an install that never started fails here. Any other end but a cancel goes on to the
    // password step, which does demand success.
    if (install.end == End::NotStarted)
        return fail(kInstallNotStarted);

    password = MakeSessionPassword();
    // The password goes in through standard input, since arguments can be seen in the system's
    // process list.
    const platform::PipedRunResult set =
        run(settings_.passwordArguments, platform::ToUtf8(password) + "\r\n", kVerbTimeout);
    if (set.end == End::Cancelled)
        return Attempt::Cancelled;
    if (!set.Succeeded())
        return fail(kPasswordNotSet);

    const platform::PipedRunResult query = run(settings_.idArguments, {}, kVerbTimeout);
    if (query.end == End::Cancelled)
        return Attempt::Cancelled;
    std::wstring printed = platform::FromUtf8(query.output);
    // Only line ends are removed at first, which keeps two failures apart: a bare line end gives
    // kNoIdOutput, while a blank before it survives and gives kEmptyId below. An id printed as 123
    // 456 ends up as 123456.
    std::erase_if(printed, [](wchar_t c) { return c == L'\r' || c == L'\n'; });
    if (!query.Succeeded() || printed.empty())
        return fail(kNoIdOutput);
    id = WithoutBlanks(printed);
    if (id.empty())
        return fail(kEmptyId);
    return Attempt::Ready;
}
