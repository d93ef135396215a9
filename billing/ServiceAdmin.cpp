/*
 * Runs the operator console's side of the billing connection: single requests that wait for their
 * reply, and two long-lived channels on which the service pushes lines. SendCommand opens a
 * connection per request and uses the command word to decide what follows the reply line. OnTask
 * runs a command channel and a log channel, each in RunChannel's loop of discovering, connecting,
 * serving and closing. Pushed lines are answered on the same socket and passed to the window
 * through window_, which may be null. The channels run until the service stops, so the destructor
 * stops them before the members go.
 */
#include "billing/ServiceAdmin.h"

#include <arpa/inet.h>

#include <algorithm>
#include <thread>

#include "billing/CommandCatalogue.h"
#include "billing/ConsoleWindowTarget.h"
#include "billing/LinkLines.h"
#include "billing/NetInfo.h"
#include "billing/ReplyForms.h"
#include "billing/RequestArguments.h"
#include "billing/SystemPcControl.h"
#include "framework/Log.h"
#include "platform/Format.h"
#include "platform/LocalAddresses.h"
#include "platform/TextCodec.h"

namespace {

using namespace std::chrono_literals;

constexpr size_t kMaxChannelLineBytes = 64 * 1024;
constexpr size_t kMaxPhotoBytes = 64 * 1024 * 1024;
constexpr auto kSuspendPause = 10s;

// The words whose reply announces a number of record lines (or one value line) that follow.
constexpr CommandWord kRecordCommands[] = {
    CommandWord::PriceGetListAll,
    CommandWord::PriceGet,
    CommandWord::PriceGetListByName,
    CommandWord::PriceGetListByPcGroup,
    CommandWord::PriceGetListByMemberGroup,
    CommandWord::PriceGetListByGroup,
    CommandWord::PcGetListAll,
    CommandWord::PcGetCost,
    CommandWord::PcGet,
    CommandWord::PcGetListByIp,
    CommandWord::PcGetListByName,
    CommandWord::PcGetListBySearchAndType,
    CommandWord::PcGroupGetListAll,
    CommandWord::PcGroupGet,
    CommandWord::PcGroupGetListByName,
    CommandWord::MemberGetListByName,
    CommandWord::MemberGetListAll,
    CommandWord::MemberGetListBySearch,
    CommandWord::MemberGetListBySearchAndType,
    CommandWord::MemberGet,
    CommandWord::MemberGetStatus,
    CommandWord::MemberGroupGetListAll,
    CommandWord::MemberGroupGet,
    CommandWord::MemberGroupGetListByName,
    CommandWord::ProductGroupGetListAll,
    CommandWord::ProductGroupGet,
    CommandWord::ProductGroupGetListByName,
    CommandWord::ProductGetListAll,
    CommandWord::ProductGet,
    CommandWord::ProductGetListByName,
    CommandWord::ProductGetListByGroup,
    CommandWord::ProductGetListBySearch,
    CommandWord::ReportGetListAll,
    CommandWord::ReportGetListByType,
    CommandWord::ConfigGetByKey,
    CommandWord::OrderGetListAll,
    CommandWord::OrderGet,
    CommandWord::OrderGetListByPc,
    CommandWord::ConvertTimeToMoney,
};

// Their arguments carry passwords, which no log line may show.
constexpr CommandWord kSecretCommands[] = {CommandWord::LoginAdmin, CommandWord::MemberAddNew,
                                           CommandWord::MemberImport, CommandWord::MemberChangePassword};

// An unrecognised word is in no list: SendCommand then expects nothing after the reply line and
// logs the arguments in full.
template <size_t N> bool IsOneOf(std::optional<CommandWord> word, const CommandWord (&list)[N])
{
    return word && std::find(std::begin(list), std::end(list), *word) != std::end(list);
}

void Send(platform::SocketHandle socket, std::string_view text)
{
    // A failed send shows at the channel's next read.
    (void)SendData(socket, static_cast<int>(text.size()), text.data());
}

// The record lines a reply announces; a list cut short is no list, since the caller would
// show it as complete.
bool ReadRecordLines(const CServiceBasic* service, platform::SocketHandle socket, const std::wstring& head,
                     std::vector<std::wstring>* records)
{
    // A reply head without a count announces no lines, which is a complete, empty list.
    const int count = ReadReplyCount(head).value_or(0);
    if (records) {
        records->clear();
    }
    std::string line;
    for (int i = 0; i < count; ++i) {
        // Lines are read off the socket even when the caller wants no records. The return value,
        // not the vector, tells whether the list is complete: after a failure it holds the lines
        // read so far.
        if (!ReadWholeLine(service, socket, line, kMaxReplyLineBytes, ReplyDeadline())) {
            return false;
        }
        if (records) {
            records->push_back(platform::FromUtf8(TrimLineEnds(line)));
        }
    }
    return true;
}

bool ReceivePhoto(const CServiceBasic* service, platform::SocketHandle socket, const std::wstring& head,
                  std::vector<uint8_t>* bytes)
{
    const int count = ReadReplyCount(head).value_or(0);
    // The cast also catches a negative count: -1 becomes the largest size_t and is refused before
    // memory is reserved.
    if (static_cast<size_t>(count) > kMaxPhotoBytes) {
        return false;
    }
    std::vector<uint8_t> photo(static_cast<size_t>(count));
    int size = count;
    if (count > 0 && !CServiceBasic::Receive(ReceiveFlags::WaitAll, service, socket,
                                             reinterpret_cast<char*>(photo.data()), size)) {
        return false;
    }
    // The caller's bytes are replaced only once the whole photo has arrived; a failed read leaves
    // them untouched.
    if (bytes) {
        *bytes = std::move(photo);
    }
    return true;
}

// After the server's go-ahead: "+OK <size>\r\n" and the photo's bytes.
bool UploadPhoto(platform::SocketHandle socket, const std::vector<uint8_t>* bytes)
{
    // No photo and an empty one are sent alike, as a size of 0 with no bytes after it. The casts
    // to int fit because SendCommand has refused anything above 64 MiB.
    const size_t size = bytes ? bytes->size() : 0;
    const std::string header = platform::FormatNarrow("+OK %d\r\n", size);
    return SendData(socket, static_cast<int>(header.size()), header.data()) &&
           (size == 0 ||
            SendData(socket, static_cast<int>(size), reinterpret_cast<const char*>(bytes->data())));
}

} // namespace

CServiceAdmin::CServiceAdmin(int discoveryPort) : CServiceLink(discoveryPort, discoveryPort) {}

CServiceAdmin::~CServiceAdmin()
{
    // The jobs use this object's members: they must end before the members go.
    Stop();
}

// Gives a copy made under the lock, so the caller can keep it while the session changes.
std::wstring CServiceAdmin::OperatorAccount() const
{
    const std::lock_guard lock(mutex_);
    return session_.username;
}

std::wstring CServiceAdmin::OperatorGroup() const
{
    const std::lock_guard lock(mutex_);
    return session_.membertype;
}

// Made at the first call and shared afterwards. The lock keeps two threads from each building one;
// it covers the creation only, not the use of the returned object.
SystemPcControl& CServiceAdmin::Control()
{
    const std::lock_guard lock(controlMutex_);
    if (!control_) {
        // The wait callback captures this, so the control object must not be used after the
        // service object is gone.
        control_ = std::make_unique<SystemPcControl>(SystemPcControl::Parts{
            .remoteView = remoteView_,
            .notifier = notifier_,
            .wait = [this](std::chrono::milliseconds pause) { Pause(pause); },
            .afterCheckout = {},
        });
    }
    return *control_;
}

// Gives 1 when the request and all that follows its reply went through, 0 when the service is not
// running and -3 for a photo above the limit. Other failures pass on the result of OpenRequest or
// SendFailed. Records and bytes may be null.
int CServiceAdmin::SendCommand(const std::wstring& command, const std::wstring& arguments,
                               std::wstring& reply, std::vector<std::wstring>* records,
                               std::vector<uint8_t>* bytes)
{
    if (!IsRunning()) {
        return 0;
    }
    // The word is matched on the text in the form of a request line, and it steers both the
    // logging and the reading below.
    const std::optional<CommandWord> word =
        MatchCommandWord(platform::FormatNarrow("%s %s\r\n", command, arguments));
    // For the password commands each later log call gets an empty text in place of the arguments.
    const std::wstring loggedArguments = IsOneOf(word, kSecretCommands) ? std::wstring() : arguments;
    // Tested before a connection is opened, so the service never gets a photo request whose bytes
    // would not follow.
    if (word == CommandWord::MemberUpdatePhoto && bytes && bytes->size() > kMaxPhotoBytes) {
        reply = kRequestRefusedText;
        WriteLog(L"CMD %s %s failed. %s", command, loggedArguments, reply);
        return -3;
    }
    platform::Socket socket;
    if (const int result = OpenRequest(command, arguments, loggedArguments, reply, socket); result != 1) {
        return result;
    }
    // After the reply line come record lines, a photo to receive or a photo to send, depending on
    // the word; for all other words the reply line is the whole answer.
    const bool complete = IsOneOf(word, kRecordCommands) ? ReadRecordLines(this, socket.get(), reply, records)
                          : word == CommandWord::MemberGetPhoto
                              ? ReceivePhoto(this, socket.get(), reply, bytes)
                          : word == CommandWord::MemberUpdatePhoto ? UploadPhoto(socket.get(), bytes)
                                                                   : true;
    if (!complete) {
        return SendFailed(command, loggedArguments, reply);
    }
    FinishRequest(socket);
    return 1;
}

void CServiceAdmin::OnTask(WorkerTaskInfo* task)
{
    if (task->taskId == TASK_CONNECTION) {
        // The log channel is posted first because RunChannel does not return until the service
        // stops. Starting the connection task thus starts both channels.
        PostTask(TASK_LOG_CHANNEL);
        RunChannel(task, Channel::Commands);
    } else if (task->taskId == TASK_LOG_CHANNEL) {
        RunChannel(task, Channel::Log);
    }
}

void CServiceAdmin::RunChannel(WorkerTaskInfo* task, Channel channel)
{
    while (IsRunning()) {
        std::wstring address;
        int port = 0;
        // The address is read anew in each round, so a change to it takes effect at the next
        // connection attempt.
        GetServerAddress(address, port);
        const auto addresses = platform::LocalAddressSource().get();
        if (DiscoverServer(address, port, *this, *addresses, discoveryPort_) != 1) {
            Pause(retryPause_);
            continue;
        }
        // Discovery has overwritten port with the one the service named; storing it makes it the
        // port that GetServerAddress can hand out.
        SetServerAddress(address, port);
        platform::Socket socket = platform::CreateTcpSocket();
        if (!socket || !ConnectSocket(address, socket.get(), port, this)) {
            continue;
        }
        // This first line tells the service which kind of channel the connection is to be.
        Send(socket.get(), channel == Channel::Commands ? "getservercmd \r\n" : "getlog \r\n");
        const PushStep step = ServeChannel(task, channel, socket.get());
        platform::ShutdownSocket(socket.get());
        socket.reset();
        // The connection is closed before the PC sleeps, so the channel does not resume on a stale
        // socket. The pause comes whether or not the suspend worked.
        if (step == PushStep::Suspend) {
            if (!Control().Sleep()) {
                WriteLog(L"The PC was not suspended.");
            }
            Pause(kSuspendPause);
        }
        Pause(retryPause_);
    }
}

// End makes RunChannel close the socket and connect again; Suspend has it put the PC to sleep
// first.
PushStep CServiceAdmin::ServeChannel(WorkerTaskInfo* task, Channel channel, platform::SocketHandle socket)
{
    std::string line;
    while (IsRunning() && task->state.load() == TaskState::Busy) {
        const int ready = WaitForSocket(1, socket);
        // Nothing has arrived yet: go round again, so that a stop or a changed task state is
        // noticed on a silent channel.
        if (ready == 0) {
            continue;
        }
        if (ready < 0 || !ReadWholeLine(this, socket, line, kMaxChannelLineBytes, ReplyDeadline())) {
            return PushStep::End;
        }
        const auto command = AfterPrefix(TrimLineEnds(line), kPushPrefix);
        // A line without the push prefix is not answered; the channel ends and is set up anew.
        if (!command) {
            return PushStep::End;
        }
        const PushStep step = channel == Channel::Commands ? HandleCommand(*command, socket)
                                                           : HandleLogCommand(*command, socket);
        if (step != PushStep::Next) {
            return step;
        }
    }
    return PushStep::End;
}

// Tries the PC commands first, then the pushes meant for the console window. Each branch answers,
// an unknown command too; only AnswerPcCommand can give a step other than Next.
PushStep CServiceAdmin::HandleCommand(std::string_view command, platform::SocketHandle socket)
{
    if (const auto pushed = FindPcCommand(command, kConsoleSide)) {
        if (pushed->command == PcCommand::UnlockUi) {
            // The console has no lock screen: it is always unlocked. Any other answer would make
            // the service push "unlockui" again and again.
            Send(socket, "+OK Send CMD unlockui\r\n");
            return PushStep::Next;
        }
        return AnswerPcCommand(*pushed, socket, &Control(), *this);
    }
    if (const auto target = AfterPrefix(command, "vnc ready ")) {
        // The answer goes out before the window is told, so the service does not wait for the
        // window's work.
        Send(socket, "get vnc ready\r\n");
        const size_t bar = target->find('|');
        // The text is an address, a bar and a port. Without a bar the port is 0 and the window
        // gets no message, though the push has been answered.
        const int64_t port =
            bar == std::string_view::npos ? 0 : LeadingNumber(target->substr(bar + 1), 65536);
        const auto parsed = platform::ParseIpv4(target->substr(0, bar), 0);
        ConsoleWindowTarget* window = window_.load(std::memory_order_acquire);
        if (parsed && port > 0 && port <= 65535 && window) {
            // The address travels as the number in network order, the port as a plain number.
            window->SendMessage(WM_VNC_READY, static_cast<uintptr_t>(port),
                                static_cast<intptr_t>(parsed->sin_addr.s_addr));
        }
    } else if (const auto pcName = AfterPrefix(command, "orderupdate ")) {
        Send(socket, "get orderupdate\r\n");
        if (ConsoleWindowTarget* window = window_.load(std::memory_order_acquire)) {
            // The name is handed over as a string of its own, unlike the log text below, which
            // goes as a pointer.
            window->PostMessage(WM_ORDER_UPDATE, 0, ReplaceControlCharacters(platform::FromUtf8(*pcName)));
        }
    } else {
        Send(socket, "cmd unknown\r\n");
    }
    return PushStep::Next;
}

PushStep CServiceAdmin::HandleLogCommand(std::string_view command, platform::SocketHandle socket)
{
    // A connection check must match the whole line; a log line is recognised by its prefix, and
    // what follows is its text.
    if (command == "checkconnect") {
        Send(socket, "normal connection\r\n");
    } else if (const auto logText = AfterPrefix(command, "loginfo ")) {
        Send(socket, "get loginfo\r\n");
        // The line end removed on reading is put back for the window. The pointer passed below is
        // valid only during the SendMessage call, so the window must be done with the text when it
        // returns.
        const std::wstring text = platform::FromUtf8(*logText) + L"\r\n";
        if (ConsoleWindowTarget* window = window_.load(std::memory_order_acquire)) {
            window->SendMessage(WM_LOG_TEXT, 0, reinterpret_cast<intptr_t>(text.c_str()));
        }
    } else {
        Send(socket, "cmd unknown\r\n");
    }
    // The window call may take a while, so the running state is looked at again before the next
    // line.
    return IsRunning() ? PushStep::Next : PushStep::End;
}
