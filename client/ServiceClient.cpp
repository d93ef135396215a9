/*
 * Keeps a PC in touch with its billing service from one worker loop, while other threads send
 * requests and read the cached values. Each pass of the loop checks the disconnect and idle
 * limits, discovers the service, refreshes session and settings, then serves the push channel
 * until it ends. Requests go out on connections of their own, so they do not mix with the pushed
 * commands. Settings, session values and the lock screen's opening time share one mutex, while the
 * flags and the window pointer are atomics. Windows are reached only by posted messages.
 */
#include "client/ServiceClient.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <fstream>
#include <thread>

#include "billing/LinkLines.h"
#include "billing/PcControl.h"
#include "billing/ReplyForms.h"
#include "billing/WindowTarget.h"
#include "client/ClientWindowMessages.h"
#include "client/DesktopPartGuard.h"
#include "framework/Log.h"
#include "framework/PackageCheck.h"
#include "framework/PackageRunner.h"
#include "framework/QueryString.h"
#include "framework/SystemHelpers.h"
#include "platform/AsciiCase.h"
#include "platform/Format.h"
#include "platform/LastError.h"
#include "platform/LocalAddresses.h"
#include "platform/TextCodec.h"
#include "platform/UniqueFd.h"
#include "platform/WriteAll.h"
#include "records/ConfigEntries.h"
#include "records/PcInfo.h"

// The start-up fetch at the end of this file also uses this object, for its running flag.
CServiceClient g_serviceClient;

namespace {

using namespace std::chrono_literals;

// Pushed lines and listed records are read whole up to this size (a long list of processes to
// end); a longer line is dropped.
constexpr size_t kMaxLineBytes = 64 * 1024;
// Bounds the connect of the push channel and of the start-up fetch, so that a dead address cannot
// hold up either for long.
constexpr auto kChannelConnectTimeout = 3s;
// After this long without a pushed line, ServeChannel tests the service with a request of its own.
constexpr auto kSilenceProbe = 5000ms;
constexpr auto kRefreshPeriod = 30s;
constexpr auto kSuspendPause = 10s;
constexpr auto kExitPause = 100ms;
// A block lies on the stack of ReceiveUpdate, so a setup of any accepted size needs no buffer of
// that size.
constexpr int kUpdateBlockBytes = 4096;
// A bare file name: it is opened and removed relative to the update folder's descriptor.
constexpr const char* kSetupName = "ClientSetup";

void Send(platform::SocketHandle socket, std::string_view text)
{
    // A failed send shows at the channel's next read.
    (void)SendData(socket, static_cast<int>(text.size()), text.data());
}

// The value of a key looked up without regard to case.
const std::wstring* FindKey(const QueryMap& map, std::wstring_view key)
{
    // A linear search: where names differ only in case, the first in the map's order wins. The
    // returned pointer is valid only as long as the map is.
    for (const auto& [name, value] : map) {
        if (platform::EqualsAsciiNoCase(name, key)) {
            return &value;
        }
    }
    return nullptr;
}

// Text without a leading number gives 0, and a number outside int's range is clamped:
// "99999999999" becomes 2147483647.
int ToInt(const std::wstring& text)
{
    return static_cast<int>(std::clamp<long long>(wcstoll(text.c_str(), nullptr, 10), INT_MIN, INT_MAX));
}

void LogUpdateFailure(int code)
{
    WriteLog(L"*** Error *** Update client failed. [0x%04x][%s]", code,
             platform::ErrorText(platform::GetLastError()));
}

} // namespace

CServiceClient::CServiceClient(int discoveryPort) : CServiceLink(discoveryPort, 0) {}

CServiceClient::~CServiceClient()
{
    // The run loop uses this object's members: it must end before they go.
    Stop();
}

// Returns a copy taken under the mutex, so the caller sees the values of one answer, not half of
// the next. The mutex is not recursive: never call this while holding it.
ClientSettings CServiceClient::GetSettings() const
{
    const std::lock_guard lock(mutex_);
    return settings_;
}

void CServiceClient::SetLockScreenOpen(bool open)
{
    const std::lock_guard lock(mutex_);
    // Told again while it stays open: the idle time still counts from the opening.
    if (open && lockStart_) {
        return;
    }
    // The flag changes under the mutex although it is atomic, because StoreSession reads it
    // together with the session status while holding that mutex.
    lockScreenOpen_.store(open);
    lockStart_ = open ? std::optional<TimePoint>(Now()) : std::nullopt;
}

// The acquire pairs with the release in SetMainWindow, so the worker thread sees a fully built
// window. Before a window is set the message is dropped, not kept for later.
void CServiceClient::PostToWindow(unsigned message) const
{
    if (WindowTarget* window = window_.load(std::memory_order_acquire)) {
        window->PostMessage(message, 0, std::wstring());
    }
}

int CServiceClient::SendCommand(const std::wstring& command, const std::wstring& arguments,
                                std::wstring& reply)
{
    return Exchange(command, arguments, reply, nullptr);
}

int CServiceClient::SendListCommand(const std::wstring& command, const std::wstring& arguments,
                                    std::wstring& reply, std::vector<std::wstring>& lines)
{
    return Exchange(command, arguments, reply, &lines);
}

int CServiceClient::Exchange(const std::wstring& command, const std::wstring& arguments, std::wstring& reply,
                             std::vector<std::wstring>* lines)
{
    // The reply is left untouched here, so a caller must look at the result before it uses the
    // reply.
    if (!IsRunning()) {
        return 0;
    }
    // Their arguments carry passwords, which no log line may show.
    const bool secret = platform::EqualsAsciiNoCase(command, L"login") ||
                        platform::EqualsAsciiNoCase(command, L"changepassword");
    // The log gets its own copy of the arguments; the request itself still carries the full ones.
    const std::wstring loggedArguments = secret ? std::wstring() : arguments;
    platform::Socket socket;
    if (const int result = OpenRequest(command, arguments, loggedArguments, reply, socket); result != 1) {
        return result;
    }
    std::string line;
    // Only this command is followed by record lines. For others the caller's vector is neither
    // filled nor cleared.
    if (lines && platform::EqualsAsciiNoCase(command, L"productgetlistall")) {
        lines->clear();
        // A list cut short still counts: the order dialog shows what came.
        const int count = ReadReplyCount(reply).value_or(0);
        // Each line gets a fresh deadline. With 5 announced and 3 received the caller gets 3 lines
        // and still result 1; an unreadable count reads as 0 lines.
        for (int i = 0; i < count && ReadWholeLine(this, socket.get(), line, kMaxLineBytes, ReplyDeadline());
             ++i) {
            lines->push_back(platform::FromUtf8(TrimLineEnds(line)));
        }
    }
    FinishRequest(socket);
    return 1;
}

// Merges an answer into the cached values: a key that is missing keeps the old value, so a partial
// answer does not wipe the rest. The window is told only after the mutex is released.
void CServiceClient::StoreSession(std::wstring_view answer, bool withSettings)
{
    QueryMap map;
    ParseQueryString(answer, map);
    const auto text = [&](std::wstring_view key, std::wstring& field) {
        if (const std::wstring* value = FindKey(map, key)) {
            field = *value;
        }
    };
    const auto number = [&](std::wstring_view key, auto& field, bool onlyAboveZero) {
        if (const std::wstring* value = FindKey(map, key)) {
            const int parsed = ToInt(*value);
            // With onlyAboveZero, a zero, negative or unreadable value leaves the field as it was.
            if (!onlyAboveZero || parsed > 0) {
                field = parsed;
            }
        }
    };
    bool sessionEnded = false;
    {
        const std::lock_guard lock(mutex_);
        // Must be read before the new status is stored, since the end of a session shows only in
        // the change between the two.
        const int oldStatus = session_.status;
        text(L"username", session_.username);
        text(L"price", session_.price);
        text(L"balance", session_.balance);
        text(L"membertype", session_.membertype);
        text(L"duration", session_.duration);
        number(L"status", session_.status, false);
        number(L"totalminute", session_.totalminute, false);
        number(L"leftminute", session_.leftminute, false);
        if (const std::wstring* value = FindKey(map, L"starttime")) {
            // Parsed as 64 bits rather than through ToInt, whose clamp would stop times at
            // 2147483647 seconds.
            session_.starttime = wcstoll(value->c_str(), nullptr, 10);
        }
        // Login passes false, so its answer cannot touch the café settings.
        if (withSettings) {
            text(L"timeendmessage", settings_.timeendmessage);
            settings_.timeendmessage = DecodeLineEnds(settings_.timeendmessage);
            number(L"checktimeend", settings_.checktimeend, false);
            number(L"aftercheckout", settings_.aftercheckout, false);
            number(L"checktimeidle", settings_.checktimeidle, false);
            // A limit of 0 minutes would count as passed almost at once and lock the PC, so the
            // last positive value stays, at first the default of 30.
            number(L"maxdisconnecttimemin", settings_.maxdisconnecttimemin, true);
            number(L"timeendmin", settings_.timeendmin, true);
            number(L"timeidlemin", settings_.timeidlemin, true);
        }
        // A session the server ended (expired, or checked out elsewhere) leaves the PC
        // unlocked unless the refresh that sees it locks it.
        sessionEnded =
            IsSessionStatus(oldStatus) && !IsSessionStatus(session_.status) && !lockScreenOpen_.load();
    }
    if (sessionEnded) {
        // Posted outside the block above so that the mutex is not held while the window object is
        // called.
        PostToWindow(WM_CLIENT_LOCK);
    }
}

int CServiceClient::Login(const std::wstring& account, const std::wstring& password, std::wstring& reply)
{
    const int result = SendCommand(L"login", account + L"|" + password, reply);
    if (result == 1) {
        StoreSession(reply, false);
    }
    return result;
}

int CServiceClient::UpdateInfo(std::wstring& reply)
{
    const int result = SendCommand(L"updateinfo", L"", reply);
    if (result == 1) {
        StoreSession(reply, true);
    }
    return result;
}

int CServiceClient::Checkout(std::wstring& reply)
{
    // The name comes from the last stored session answer, so "user1" is sent as "user1|". The
    // cached status does not change here; MarkCheckedOut does that.
    return SendCommand(L"checkout", GetSessionInfo().username + L"|", reply);
}

int CServiceClient::ChangePassword(const std::wstring& account, const std::wstring& oldPassword,
                                   const std::wstring& newPassword, std::wstring& reply)
{
    return SendCommand(L"changepassword", account + L"\t" + oldPassword + L"\t" + newPassword, reply);
}

int CServiceClient::GiveOrder(const std::wstring& product, int count, std::wstring& reply)
{
    // Product "7" with count 2 is sent as "7", a tab and "2".
    return SendCommand(L"giveorder", platform::Format(L"%s\t%d", product, count), reply);
}

int CServiceClient::NotifyWarning(std::wstring& reply)
{
    return SendCommand(L"notifywarning", L"", reply);
}

void CServiceClient::MarkCheckedOut()
{
    const std::lock_guard lock(mutex_);
    // The next session answer is compared with this status, not with that of the session just
    // ended.
    session_.status = PC_STATUS_CHECKOUT;
}

bool CServiceClient::HasOwnAddress() const
{
    return !platform::LocalAddressSource().get()->Ipv4Addresses().empty();
}

int CServiceClient::Discover(const std::wstring& address, int& port) const
{
    const auto addresses = platform::LocalAddressSource().get();
    // Without an own address no probe can go out.
    if (addresses->Ipv4Addresses().empty()) {
        return 0;
    }
    return DiscoverServer(address, port, *this, *addresses, discoveryPort_);
}

bool CServiceClient::DisconnectLimitPassed(TimePoint lastContact) const
{
    // Strictly greater: with the default of 30 minutes, exactly 30 minutes of silence does not yet
    // pass the limit. The settings are read anew each time, so a refreshed limit applies at once.
    return Now() - lastContact > std::chrono::minutes(GetSettings().maxdisconnecttimemin);
}

// The setting must be switched on, its minutes positive and the lock screen open; lockStart_ is
// empty while it is closed. With 10 minutes, a screen opened at 12:00 is due at 12:10.
bool CServiceClient::IdleDue() const
{
    const std::lock_guard lock(mutex_);
    return settings_.checktimeidle != 0 && settings_.timeidlemin > 0 && lockStart_ &&
           Now() - *lockStart_ >= std::chrono::minutes(settings_.timeidlemin);
}

bool CServiceClient::ShutDownIdle()
{
    if (control_ && control_->Shutdown()) {
        return true;
    }
    // Leaving the loop now would leave the PC without pushes, refreshes and locks for good.
    WriteLog(L"The PC was not shut down after the idle time at the lock screen.");
    const std::lock_guard lock(mutex_);
    if (lockStart_) {
        // The count restarts, so the next attempt comes after a full idle period instead of on
        // every pass. The check above is needed because the lock screen may have closed during the
        // shutdown attempt.
        lockStart_ = Now();
    }
    return false;
}

void CServiceClient::OnTask(WorkerTaskInfo* task)
{
    TimePoint lastContact = Now();
    // Keeps the loop from posting a lock on each pass of one outage; it is cleared once a push
    // channel opens.
    bool lockQueued = false;
    while (IsRunning()) {
        // Both limits are checked on every pass, whether or not the server or a network is there;
        // a PC without an address of its own cannot reach the server at all.
        if (!lockQueued && (DisconnectLimitPassed(lastContact) || !HasOwnAddress()) && window_.load() &&
            !lockScreenOpen_.load()) {
            PostToWindow(WM_CLIENT_LOCK);
            lockQueued = true;
        }
        if (IdleDue() && ShutDownIdle()) {
            break;
        }
        std::wstring address;
        int port = 0;
        GetServerAddress(address, port);
        // Without an own address or an answer the next pass comes after the pause.
        if (Discover(address, port) != 1) {
            Pause(retryPause_);
            continue;
        }
        // Stored before the refresh below, because UpdateInfo is given no address and takes the
        // one the link holds.
        SetServerAddress(address, port);
        std::wstring reply;
        (void)UpdateInfo(reply);

        // The announced address is dotted: no name is looked up.
        const auto target = platform::ParseIpv4(platform::ToUtf8(address), static_cast<uint16_t>(port));
        // The running flag goes into the connect so that stopping the link need not wait for the
        // full timeout.
        platform::Socket socket = platform::CreateTcpSocket();
        if (!target || !socket ||
            !platform::ConnectWithTimeout(socket.get(), *target, kChannelConnectTimeout, &RunningFlag())) {
            continue;
        }
        platform::SetConnectionOptions(socket.get());
        // The connect itself counts as contact. ServeChannel gets this variable by reference and
        // moves it on, so the limit checks of the next pass see the last line received.
        lastContact = Now();
        lockQueued = false;
        Send(socket.get(), "getservercmd \r\n");
        const PushStep step = ServeChannel(task, socket.get(), lastContact);
        // The channel is closed before a suspend, so the PC does not go to sleep with it open. The
        // next pass starts again from discovery.
        platform::ShutdownSocket(socket.get());
        socket.reset();
        if (step == PushStep::Suspend) {
            if (!control_ || !control_->Sleep()) {
                WriteLog(L"The PC was not suspended.");
            }
            Pause(kSuspendPause);
        }
        Pause(retryPause_);
    }
}

// Serves one open channel and returns End when it is broken or a limit is due, or Suspend when a
// pushed command asks for sleep. It never locks, shuts down or sleeps itself; OnTask does that
// once the channel is gone.
PushStep CServiceClient::ServeChannel(WorkerTaskInfo* task, platform::SocketHandle socket,
                                      TimePoint& lastContact)
{
    // Counted from the channel's opening, taken before its request went out.
    TimePoint lastLine = lastContact;
    TimePoint lastRefresh = lastContact;
    std::string line;
    std::wstring reply;
    while (IsRunning() && task->state.load() == TaskState::Busy) {
        // Leaving is what lets the limits take effect, since the lock and the shutdown are handled
        // at the top of OnTask's loop.
        if (DisconnectLimitPassed(lastContact) || IdleDue()) {
            return PushStep::End;
        }
        if (Now() - lastRefresh >= kRefreshPeriod) {
            // Set before the request, so a failed refresh is tried again after the full period and
            // not on each turn of the loop.
            lastRefresh = Now();
            (void)UpdateInfo(reply);
        }
        if (WaitForSocket(1, socket) != 0) {
            const LineRead read = ReadLineToEnd(this, socket, line, kMaxLineBytes, ReplyDeadline());
            if (read == LineRead::Failed) {
                return PushStep::End;
            }
            // An overlong line counts as contact too, since it shows that the server is there.
            lastContact = lastLine = Now();
            if (read == LineRead::Overlong) {
                // One answer for the dropped line keeps the server's answers paired with its commands.
                Send(socket, "cmd unknown\r\n");
                continue;
            }
            const auto command = AfterPrefix(TrimLineEnds(line), kPushPrefix);
            // A line without the push prefix means the two ends no longer agree on the channel's
            // form, so it is dropped and opened anew.
            if (!command) {
                return PushStep::End;
            }
            const PushStep step = HandlePushedCommand(*command, socket);
            if (step != PushStep::Next) {
                return step;
            }
            continue;
        }
        if (Now() - lastLine <= kSilenceProbe) {
            continue;
        }
        // The probe uses a connection of its own, so no reply to it can land between the pushed
        // commands.
        if (SendCommand(L"checkconnect", L"", reply) != 1) {
            return PushStep::End;
        }
        lastLine = Now();
    }
    return PushStep::End;
}

// True once there is something on screen that can take an unlock: this process's own lock screen,
// or a window that announced itself over the control channel.
bool CServiceClient::Ready() const
{
    return (window_.load() && lockScreenOpen_.load()) || guiReady_.load();
}

// Answers one pushed command on the channel it came from. Commands handled here act on this
// program's windows or files; the rest go on to AnswerPcCommand.
PushStep CServiceClient::HandlePushedCommand(std::string_view command, platform::SocketHandle socket)
{
    const auto pushed = FindPcCommand(command, kClientSide);
    if (!pushed) {
        Send(socket, "cmd unknown\r\n");
        return PushStep::Next;
    }
    switch (pushed->command) {
    case PcCommand::LockUi:
        PostToWindow(WM_CLIENT_LOCK);
        // Answered before the after-checkout action runs, so the server does not wait for it.
        Send(socket, "lockui 0\r\n");
        if (control_) {
            control_->RunAfterCheckoutAction(GetSettings().aftercheckout);
        }
        return PushStep::Next;
    case PcCommand::UnlockUi:
    case PcCommand::ExitClient: {
        const bool exit = pushed->command == PcCommand::ExitClient;
        // Refused without posting anything, so the server can tell a PC that is still starting
        // from one that was unlocked.
        if (!Ready()) {
            Send(socket, "-ERR NOTREADY\r\n");
            return PushStep::Next;
        }
        Send(socket, exit ? "+OK exitclient ready\r\n" : "+OK Send CMD unlockui\r\n");
        PostToWindow(WM_CLOSE_LOCK_SCREEN);
        if (exit) {
            // Leaves the window a moment to close the lock screen before the exit message follows.
            Pause(kExitPause);
            PostToWindow(WM_CLIENT_EXIT);
        }
        return PushStep::Next;
    }
    case PcCommand::UpdateClient:
        return ReceiveUpdate(pushed->argument, socket);
    default:
        return AnswerPcCommand(*pushed, socket, control_, *this);
    }
}

// Takes a setup announced by size, stores it, checks its signature and starts it. The order
// matters: the announced bytes are drained before any answer, and the runner is reached only after
// a valid check. Failures after the transfer return Next, because the channel is then at a command
// line again.
PushStep CServiceClient::ReceiveUpdate(std::string_view arguments, platform::SocketHandle socket)
{
    // "<size>", or "<size> <signature>" with the signature's line break sent as "|".
    const size_t blank = arguments.find(' ');
    const std::string_view sizeText = arguments.substr(0, blank);
    // "5000 ab|cd" gives size 5000 and a signature of two lines, "ab" and "cd". Without a blank
    // the signature is empty and the whole argument is the size.
    std::string signature(blank == std::string_view::npos ? std::string_view() : arguments.substr(blank + 1));
    std::replace(signature.begin(), signature.end(), '|', '\n');
    // Digits only: an empty text, "-5" or "12x" counts as size 0 and is refused below.
    const bool plainNumber =
        !sizeText.empty() && sizeText.find_first_not_of("0123456789") == std::string_view::npos;
    const int64_t size = plainNumber ? LeadingNumber(sizeText, INT64_MAX / 10) : 0;
    if (size <= 0 || static_cast<uint64_t>(size) > kMaxPackageBytes) {
        Send(socket, "-ERR Invalid parameter\r\n");
        LogUpdateFailure(0x0001);
        // The bytes of a setup too large to take would be read as commands.
        return size == 0 ? PushStep::Next : PushStep::End;
    }
    const std::filesystem::path folder = updateFolder_.empty()
                                             ? std::filesystem::path(GetProgramFolder()) / "Client"
                                             : std::filesystem::path(updateFolder_);
    std::error_code error;
    // The error is not looked at, since a folder that could not be made shows when it is opened
    // next.
    std::filesystem::create_directories(folder, error);
    // The folder is held open and the setup is created and removed relative to it, so these steps
    // stay in the same folder even if its path changes meanwhile. A link in place of the folder is
    // refused.
    const platform::UniqueFd folderFd(
        ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW));
    platform::UniqueFd file;
    if (folderFd.valid()) {
        // Opened for reading as well, because the check reads back through this descriptor. An
        // older setup is emptied first, and only the owner gets access.
        file = platform::UniqueFd(
            ::openat(folderFd.get(), kSetupName, O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600));
    }
    // The announced bytes are read whole, kept or not, so that the next line is a command again.
    char block[kUpdateBlockBytes];
    // Once false it stays false and nothing more is written, but the loop goes on reading.
    bool stored = file.valid();
    for (int64_t left = size; left > 0;) {
        // A size of 10000 is read in blocks of 4096, 4096 and 1808 bytes, so the bytes after the
        // setup are left for the next command.
        int count = static_cast<int>(std::min<int64_t>(left, kUpdateBlockBytes));
        if (!Receive(ReceiveFlags::WaitAll, this, socket, block, count, ReplyDeadline())) {
            // A transfer cut short is neither answered nor kept.
            if (file.valid()) {
                (void)::unlinkat(folderFd.get(), kSetupName, 0);
            }
            return PushStep::End;
        }
        stored = stored && platform::WriteAll(file.get(), block, static_cast<size_t>(count));
        left -= count;
    }
    if (!stored) {
        const bool noFolder = !folderFd.valid();
        Send(socket, noFolder ? "-ERR Create folder failed\r\n" : "-ERR Open file failed\r\n");
        LogUpdateFailure(noFolder ? 0x0002 : 0x0003);
        if (file.valid()) {
            (void)::unlinkat(folderFd.get(), kSetupName, 0);
        }
        return PushStep::Next;
    }
    // Nothing from outside runs before its signature is checked; an older setup is refused too.
    VerifiedPackage package;
    // Writing left the file position at the end, so it goes back to the start first. The
    // descriptor just written is checked, not a file opened again by name.
    const PackageCheckResult check =
        ::lseek(file.get(), 0, SEEK_SET) == 0
            ? VerifyPackageCopy(file.get(), signature, packageKey_ ? packageKey_ : PackageKey::BuiltIn(),
                                platform::ToUtf8(GetReleaseTime()), package)
            : PackageCheckResult::Unreadable;
    if (check != PackageCheckResult::Valid) {
        (void)::unlinkat(folderFd.get(), kSetupName, 0);
        Send(socket, "-ERR Invalid signature\r\n");
        WriteLog(L"*** Error *** Update client failed. [0x0004][%s]", PackageCheckText(check));
        return PushStep::Next;
    }
    // Sent before the setup starts, because the setup may end this process before a later answer
    // could go out.
    Send(socket, "+OK Send file completed\r\n");
    // The setup replaces this program, whose new start locks the PC again; the desktop part it
    // ends meanwhile is no loss.
    if (guard_)
        guard_->SetUpdateRunning(true);
    ProcessPackageRunner processRunner;
    PackageRunner& runner = packageRunner_ ? *packageRunner_ : processRunner;
    // The runner is given the package that the check filled in, not just a path. The guard is told
    // before the start and told back only when the start fails.
    if (!runner.Run(package, {platform::FromUtf8(kSetupName), L"/VERYSILENT"}, folder.wstring())) {
        WriteLog(L"*** Error *** Update client failed. [0x0005][%s]",
                 platform::ErrorText(platform::GetLastError()));
        if (guard_)
            guard_->SetUpdateRunning(false);
    }
    return PushStep::Next;
}

// Opens one connection, asks once and logs until the server closes, a read fails or the link
// stops. An address that is not dotted IPv4 or a failed connect ends it without a log line.
void FetchStartupCommands(const std::wstring& address, int port)
{
    const auto target = platform::ParseIpv4(platform::ToUtf8(address), static_cast<uint16_t>(port));
    platform::Socket socket = platform::CreateTcpSocket();
    if (!target || !socket ||
        !platform::ConnectWithTimeout(socket.get(), *target, kChannelConnectTimeout,
                                      &g_serviceClient.RunningFlag())) {
        return;
    }
    Send(socket.get(), "getcmd\r\n");
    WriteLog(L"getcmd");
    std::string line;
    while (g_serviceClient.IsRunning() && ReadLineToEnd(&g_serviceClient, socket.get(), line, kMaxLineBytes,
                                                        ReplyDeadline()) != LineRead::Failed) {
        // The last two characters are the line end, so a line needs at least three to have any
        // text; shorter ones are not logged.
        if (line.size() >= 3) {
            WriteLog(L"getcmd %s", platform::FromUtf8(std::string_view(line).substr(0, line.size() - 2)));
        }
    }
    platform::ShutdownSend(socket.get());
}
