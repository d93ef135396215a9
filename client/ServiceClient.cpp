#include "client/ServiceClient.h"

#include <algorithm>
#include <climits>
#include <filesystem>
#include <fstream>
#include <thread>

#include "billing/LinkLines.h"
#include "billing/ReplyForms.h"
#include "billing/WindowTarget.h"
#include "client/ClientWindowMessages.h"
#include "client/PcControl.h"
#include "framework/Log.h"
#include "framework/QueryString.h"
#include "platform/AsciiCase.h"
#include "platform/Format.h"
#include "platform/LastError.h"
#include "platform/LocalAddresses.h"
#include "platform/TextCodec.h"
#include "records/ConfigEntries.h"
#include "records/PcInfo.h"

CServiceClient g_serviceClient;

namespace {

using namespace std::chrono_literals;

// Pushed lines and listed records are read whole up to this size (a long list of processes to
// end); a longer line is dropped.
constexpr size_t kMaxLineBytes = 64 * 1024;
constexpr auto kChannelConnectTimeout = 3s;
constexpr auto kSilenceProbe = 5000ms;
constexpr auto kRefreshPeriod = 30s;
constexpr auto kSuspendPause = 10s;
constexpr auto kExitPause = 100ms;
constexpr int kUpdateBlockBytes = 4096;
constexpr int64_t kMaxDelaySeconds = 24 * 3600;

void Send(platform::SocketHandle socket, std::string_view text)
{
    // A failed send shows at the channel's next read.
    (void)SendData(socket, static_cast<int>(text.size()), text.data());
}

// The value of a key looked up without regard to case.
const std::wstring* FindKey(const QueryMap& map, std::wstring_view key)
{
    for (const auto& [name, value] : map) {
        if (platform::EqualsAsciiNoCase(name, key)) {
            return &value;
        }
    }
    return nullptr;
}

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

ClientSettings CServiceClient::GetSettings() const
{
    const std::lock_guard lock(mutex_);
    return settings_;
}

void CServiceClient::SetLockScreenOpen(bool open)
{
    const std::lock_guard lock(mutex_);
    lockScreenOpen_.store(open);
    lockStart_ = open ? std::optional<TimePoint>(Now()) : std::nullopt;
}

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
    if (!IsRunning()) {
        return 0;
    }
    // Their arguments carry passwords, which no log line may show.
    const bool secret =
        platform::EqualsAsciiNoCase(command, L"login") || platform::EqualsAsciiNoCase(command, L"changepassword");
    const std::wstring loggedArguments = secret ? std::wstring() : arguments;
    platform::Socket socket;
    if (const int result = OpenRequest(command, arguments, loggedArguments, reply, socket); result != 1) {
        return result;
    }
    std::string line;
    if (lines && platform::EqualsAsciiNoCase(command, L"productgetlistall")) {
        lines->clear();
        // A list cut short still counts: the order dialog shows what came.
        const int count = ReadReplyCount(reply).value_or(0);
        for (int i = 0; i < count && ReadWholeLine(this, socket.get(), line, kMaxLineBytes, ReplyDeadline());
             ++i) {
            lines->push_back(platform::FromUtf8(TrimLineEnds(line)));
        }
    }
    FinishRequest(socket);
    return 1;
}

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
            if (!onlyAboveZero || parsed > 0) {
                field = parsed;
            }
        }
    };
    bool sessionEnded = false;
    {
        const std::lock_guard lock(mutex_);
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
            session_.starttime = wcstoll(value->c_str(), nullptr, 10);
        }
        if (withSettings) {
            text(L"timeendmessage", settings_.timeendmessage);
            settings_.timeendmessage = DecodeLineEnds(settings_.timeendmessage);
            number(L"checktimeend", settings_.checktimeend, false);
            number(L"aftercheckout", settings_.aftercheckout, false);
            number(L"checktimeidle", settings_.checktimeidle, false);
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
    return SendCommand(L"checkout", GetSessionInfo().username + L"|", reply);
}

int CServiceClient::ChangePassword(const std::wstring& account, const std::wstring& oldPassword,
                                   const std::wstring& newPassword, std::wstring& reply)
{
    return SendCommand(L"changepassword", account + L"\t" + oldPassword + L"\t" + newPassword, reply);
}

int CServiceClient::GiveOrder(const std::wstring& product, int count, std::wstring& reply)
{
    return SendCommand(L"giveorder", platform::Format(L"%s\t%d", product, count), reply);
}

int CServiceClient::NotifyWarning(std::wstring& reply)
{
    return SendCommand(L"notifywarning", L"", reply);
}

void CServiceClient::MarkCheckedOut()
{
    const std::lock_guard lock(mutex_);
    session_.status = PC_STATUS_CHECKOUT;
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
    return Now() - lastContact > std::chrono::minutes(GetSettings().maxdisconnecttimemin);
}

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
        lockStart_ = Now();
    }
    return false;
}

void CServiceClient::OnTask(WorkerTaskInfo* task)
{
    TimePoint lastContact = Now();
    bool lockQueued = false;
    while (IsRunning()) {
        // Both limits are checked on every pass, whether or not the server or a network is there.
        if (!lockQueued && DisconnectLimitPassed(lastContact) && window_.load() && !lockScreenOpen_.load()) {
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
        SetServerAddress(address, port);
        std::wstring reply;
        (void)UpdateInfo(reply);

        // The announced address is dotted: no name is looked up.
        const auto target = platform::ParseIpv4(platform::ToUtf8(address), static_cast<uint16_t>(port));
        platform::Socket socket = platform::CreateTcpSocket();
        if (!target || !socket ||
            !platform::ConnectWithTimeout(socket.get(), *target, kChannelConnectTimeout, &RunningFlag())) {
            continue;
        }
        platform::SetConnectionOptions(socket.get());
        lastContact = Now();
        lockQueued = false;
        Send(socket.get(), "getservercmd \r\n");
        const Step step = ServeChannel(task, socket.get(), lastContact);
        platform::ShutdownSocket(socket.get());
        socket.reset();
        if (step == Step::Suspend) {
            if (!control_ || !control_->Sleep()) {
                WriteLog(L"The PC was not suspended.");
            }
            Pause(kSuspendPause);
        }
        Pause(retryPause_);
    }
}

CServiceClient::Step CServiceClient::ServeChannel(WorkerTaskInfo* task, platform::SocketHandle socket,
                                                  TimePoint& lastContact)
{
    // Counted from the channel's opening, taken before its request went out.
    TimePoint lastLine = lastContact;
    TimePoint lastRefresh = lastContact;
    std::string line;
    std::wstring reply;
    while (IsRunning() && task->state.load() == TaskState::Busy) {
        if (DisconnectLimitPassed(lastContact) || IdleDue()) {
            return Step::End;
        }
        if (Now() - lastRefresh >= kRefreshPeriod) {
            lastRefresh = Now();
            (void)UpdateInfo(reply);
        }
        if (WaitForSocket(1, socket) != 0) {
            const LineRead read = ReadLineToEnd(this, socket, line, kMaxLineBytes, ReplyDeadline());
            if (read == LineRead::Failed) {
                return Step::End;
            }
            lastContact = lastLine = Now();
            if (read == LineRead::Overlong) {
                // One answer for the dropped line keeps the server's answers paired with its commands.
                Send(socket, "cmd unknown\r\n");
                continue;
            }
            const auto command = AfterPrefix(TrimLineEnds(line), kPushPrefix);
            if (!command) {
                return Step::End;
            }
            const Step step = HandleCommand(*command, socket);
            if (step != Step::Next) {
                return step;
            }
            continue;
        }
        if (Now() - lastLine <= kSilenceProbe) {
            continue;
        }
        if (SendCommand(L"checkconnect", L"", reply) != 1) {
            return Step::End;
        }
        lastLine = Now();
    }
    return Step::End;
}

bool CServiceClient::Ready() const
{
    return (window_.load() && lockScreenOpen_.load()) || guiReady_.load();
}

CServiceClient::Step CServiceClient::HandleCommand(std::string_view command, platform::SocketHandle socket)
{
    const auto power = [&](std::string_view answer, bool (PcControl::*action)()) {
        Send(socket, answer);
        if (!control_ || !(control_->*action)()) {
            WriteLog(L"The pushed command %s was not carried out.", platform::FromUtf8(command));
        }
        return Step::Next;
    };
    const auto remoteView = [&](const char* answer, bool viewOnly) {
        const int port = control_ ? control_->StartRemoteView(viewOnly) : 0;
        Send(socket, platform::FormatNarrow(answer, port));
        return Step::Next;
    };
    if (command == "checkconnect") {
        Send(socket, "normal connection\r\n");
    } else if (command == "reboot") {
        return power("reboot ready\r\n", &PcControl::Reboot);
    } else if (command == "shutdown") {
        return power("shutdown ready\r\n", &PcControl::Shutdown);
    } else if (command == "sleep") {
        Send(socket, "sleep ready\r\n");
        return Step::Suspend;
    } else if (const auto delay = AfterPrefix(command, "reboot ready ")) {
        Send(socket, "reboot ready\r\n");
        if (control_) {
            // At most a day: the number comes from the network.
            control_->DelayedReboot(static_cast<int>(LeadingNumber(*delay, kMaxDelaySeconds)));
        }
    } else if (command == "logoff") {
        return power("logoff ready\r\n", &PcControl::LogOff);
    } else if (command == "vnc start") {
        return remoteView("vnc ready %d\r\n", false);
    } else if (command == "vnc start admin") {
        return remoteView("vnc ready for admin %d\r\n", false);
    } else if (command == "vnc monitor admin") {
        return remoteView("vnc ready for admin %d\r\n", true);
    } else if (command == "vnc monitor") {
        return remoteView("vnc ready %d\r\n", true);
    } else if (command == "vnc stop") {
        if (control_) {
            control_->StopRemoteView();
        }
        Send(socket, "vnc stopped\r\n");
    } else if (command == "systeminfo") {
        Send(socket, platform::ToUtf8(SystemInfoText()));
    } else if (command == "lockui") {
        PostToWindow(WM_CLIENT_LOCK);
        Send(socket, "lockui 0\r\n");
        if (control_) {
            control_->RunAfterCheckoutAction(GetSettings().aftercheckout);
        }
    } else if (command == "unlockui" || command == "exitclient") {
        const bool exit = command == "exitclient";
        if (!Ready()) {
            Send(socket, "-ERR NOTREADY\r\n");
            return Step::Next;
        }
        Send(socket, exit ? "+OK exitclient ready\r\n" : "+OK Send CMD unlockui\r\n");
        PostToWindow(WM_CLOSE_LOCK_SCREEN);
        if (exit) {
            Pause(kExitPause);
            PostToWindow(WM_CLIENT_EXIT);
        }
    } else if (const auto size = AfterPrefix(command, "updateclient ")) {
        return ReceiveUpdate(*size, socket);
    } else if (const auto hide = AfterPrefix(command, "hidegamedisk ")) {
        Send(socket, "+OK Hide game disk ready\r\n");
        if (control_) {
            control_->HideDrives(LeadingNumber(*hide, INT_MAX) != 0);
        }
    } else if (command == "processinfo") {
        Send(socket, platform::ToUtf8((control_ ? control_->ProcessList() : std::wstring()) + L"\r\n"));
    } else if (const auto list = AfterPrefix(command, "endprocess ")) {
        Send(socket, "+OK End process ready\r\n");
        std::vector<int> ids;
        for (size_t start = 0; start <= list->size();) {
            const size_t bar = std::min(list->find('|', start), list->size());
            // Pieces that are no process id are skipped: id 0 names no process to end.
            if (const int64_t id = LeadingNumber(list->substr(start, bar - start), INT_MAX); id > 0) {
                ids.push_back(static_cast<int>(id));
            }
            start = bar + 1;
        }
        if (control_ && !ids.empty()) {
            control_->EndProcesses(ids);
        }
    } else {
        Send(socket, "cmd unknown\r\n");
    }
    return Step::Next;
}

CServiceClient::Step CServiceClient::ReceiveUpdate(std::string_view sizeText, platform::SocketHandle socket)
{
    const int64_t size = LeadingNumber(sizeText, INT64_MAX / 10);
    if (size == 0) {
        Send(socket, "-ERR Invalid parameter\r\n");
        LogUpdateFailure(0x0001);
        return Step::Next;
    }
    const std::filesystem::path folder = updateFolder_.empty()
                                             ? std::filesystem::path(GetProgramFolder()) / "Client"
                                             : std::filesystem::path(updateFolder_);
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (!std::filesystem::is_directory(folder, error)) {
        Send(socket, "-ERR Create folder failed\r\n");
        LogUpdateFailure(0x0002);
        return Step::Next;
    }
    const std::filesystem::path file = folder / "ClientSetup";
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    if (!out) {
        Send(socket, "-ERR Open file failed\r\n");
        LogUpdateFailure(0x0003);
        return Step::Next;
    }
    char block[kUpdateBlockBytes];
    for (int64_t left = size; left > 0;) {
        int count = static_cast<int>(std::min<int64_t>(left, kUpdateBlockBytes));
        if (!Receive(ReceiveFlags::WaitAll, this, socket, block, count, ReplyDeadline()) ||
            !out.write(block, count)) {
            // A transfer cut short is neither answered nor kept.
            out.close();
            std::filesystem::remove(file, error);
            return Step::End;
        }
        left -= count;
    }
    out.close();
    Send(socket, "+OK Send file completed\r\n");
    // Nothing from outside runs before its signature is checked, and this program cannot check
    // one yet.
    WriteLog(L"The client setup %s was received and is not run: its signature was not checked.",
             file.wstring());
    return Step::Next;
}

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
        if (line.size() >= 3) {
            WriteLog(L"getcmd %s", platform::FromUtf8(std::string_view(line).substr(0, line.size() - 2)));
        }
    }
    platform::ShutdownSend(socket.get());
}
