#include "billing/PushChannels.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "billing/ChannelWaiter.h"
#include "billing/PcListRefresh.h"
#include "billing/PcRegistration.h"
#include "billing/RequestArguments.h"
#include "billing/RequestContext.h"
#include "billing/ServiceServer.h"
#include "framework/Log.h"
#include "framework/PackageSignature.h"
#include "framework/ServiceBasic.h"
#include "platform/BoundedRead.h"
#include "platform/Format.h"
#include "platform/TextCodec.h"
#include "records/ConfigEntries.h"
#include "records/CppSQLite3DB.h"
#include "records/PcInfo.h"
#include "records/RecordLine.h"

namespace {

constexpr int kAnswerBufferSize = 4096;
// What fits the buffer with its line end; a longer answer is read to its end and dropped.
constexpr size_t kAnswerLimit = kAnswerBufferSize - 3;
// A process list is taken whole up to this size.
constexpr size_t kProcessListLimit = 1024 * 1024;
constexpr size_t kInstallerBlock = 4096;

constexpr std::string_view kKeepAlive = "servercmd checkconnect\r\n";
constexpr std::string_view kChannelsFullReply = "-ERR Too many channels are open.\r\n";
constexpr std::string_view kVncReadyPrefix = "vnc ready for admin ";

struct Answer {
    std::string line; // without its line end; empty when it was too long
    bool tooLong = false;
};

// One push channel: its peer, its clock and its keep-alive time.
class Channel {
public:
    explicit Channel(RequestContext& context)
        : server_(context.Server()), socket_(context.Socket()), timing_(CurrentPushChannelTiming().get()),
          address_(context.PeerAddress().sin_addr.s_addr),
          dotted_(platform::FromUtf8(platform::AddressText(context.PeerAddress().sin_addr))), waiter_(socket_)
    {
    }

    [[nodiscard]] CServiceServer& Server() const { return server_; }
    [[nodiscard]] ServerQueues& Queues() const { return server_.Queues(); }
    [[nodiscard]] in_addr_t Address() const { return address_; }
    [[nodiscard]] const std::wstring& Dotted() const { return dotted_; }
    [[nodiscard]] bool Running() const { return server_.IsRunning(); }
    // Its idle waits also end when the peer closes, so that a gone PC gives its worker back at once.
    [[nodiscard]] const ChannelWaiter& Waiter() const { return waiter_; }
    // How long the channel may wait for its queue: until the keep-alive is due, at most the
    // timing's longest wait.
    [[nodiscard]] std::chrono::milliseconds IdleWait() const
    {
        const std::chrono::milliseconds due{(check_ + kKeepAliveSeconds) * 1000 - timing_->now().count()};
        return std::clamp(due, std::chrono::milliseconds(1), LongestWait());
    }
    [[nodiscard]] std::chrono::milliseconds LongestWait() const { return timing_->longestWait; }
    [[nodiscard]] bool PeerGone() const { return platform::PeerHasClosed(socket_); }
    void PauseAfterBatch() const { std::this_thread::sleep_for(timing_->batchPause); }
    [[nodiscard]] const std::atomic<bool>& RunningFlag() const { return server_.RunningFlag(); }

    void StartCheck() { check_ = Seconds(); }
    // The periodic keep-alive when its time has come; false when the peer did not answer it.
    [[nodiscard]] bool PeriodicKeepAlive()
    {
        if (Seconds() - check_ < kKeepAliveSeconds)
            return true;
        if (!KeepAlive())
            return false;
        check_ = Seconds();
        return true;
    }
    [[nodiscard]] bool KeepAlive() { return Exchange(kKeepAlive).has_value(); }

    // Sends the bytes; a broken connection shows at the next read.
    void Send(std::string_view bytes) const
    {
        (void)SendData(socket_, static_cast<int>(bytes.size()), bytes.data());
    }
    [[nodiscard]] std::optional<Answer> Exchange(std::string_view line, size_t limit = kAnswerLimit)
    {
        Send(line);
        return Read(limit);
    }
    // One answer line read to its end; none when the peer closed, failed or kept silent.
    [[nodiscard]] std::optional<Answer> Read(size_t limit) const;

private:
    [[nodiscard]] int64_t Seconds() const { return timing_->now().count() / 1000; }

    CServiceServer& server_;
    platform::SocketHandle socket_;
    std::shared_ptr<PushChannelTiming> timing_;
    in_addr_t address_;
    std::wstring dotted_;
    ChannelWaiter waiter_;
    int64_t check_ = 0;
};

std::optional<Answer> Channel::Read(size_t limit) const
{
    const Deadline deadline = std::chrono::steady_clock::now() + timing_->answerTimeout;
    Answer answer;
    std::array<char, kAnswerBufferSize> buffer{};
    for (;;) {
        buffer.fill('\0');
        if (!CServiceBasic::ReadLine(&server_, socket_, buffer.data(), kAnswerBufferSize, deadline))
            return std::nullopt;
        // The buffer starts zeroed and an answer may hold NUL bytes: it ends after the last other byte.
        std::string_view piece(buffer.data(), buffer.size());
        while (!piece.empty() && piece.back() == '\0')
            piece.remove_suffix(1);
        const bool ended = piece.ends_with("\r\n");
        if (ended)
            piece.remove_suffix(2);
        if (!answer.tooLong) {
            answer.line.append(piece);
            if (answer.line.size() > limit) {
                answer.tooLong = true;
                answer.line.clear();
            }
        }
        if (ended)
            return answer;
    }
}

void SaveSystemInfo(Channel& channel, const std::string& line)
{
    if (!SavePcSystemInfo(channel.Queues(), channel.Dotted(), ReadKeyValueArgument(platform::FromUtf8(line))))
        return;
    PostPcListRefresh();
    PcInfo pc;
    if (g_localDB.PcGetListByIp(channel.Dotted(), pc) == 1 && pc.connTime != 0)
        (void)channel.Queues().AppendServerCmd(channel.Address(), L"unlockui");
}

void ForwardVncReady(Channel& channel, std::string_view line)
{
    if (!line.starts_with(kVncReadyPrefix))
        return;
    const int port = ReadIntField(platform::FromUtf8(line.substr(kVncReadyPrefix.size())));
    if (port > 0 && port <= 65535)
        channel.Queues().AppendToConsoles(platform::Format(L"vnc ready %s|%d", channel.Dotted(), port));
}

void ActOnAnswer(Channel& channel, const std::wstring& command, const Answer& answer)
{
    if (command == L"systeminfo") {
        if (!answer.line.empty())
            SaveSystemInfo(channel, answer.line);
    } else if (command == L"vnc start admin" || command == L"vnc monitor admin") {
        ForwardVncReady(channel, answer.line);
    } else if (command == L"unlockui") {
        // A peer that does not know the word (a console) would be asked for ever.
        if (!answer.line.starts_with('+') && answer.line != "cmd unknown")
            (void)channel.Queues().AppendServerCmd(channel.Address(), L"unlockui");
    } else if (command == L"processinfo") {
        if (!answer.line.empty())
            channel.Queues().SetProcessList(channel.Address(), platform::FromUtf8(answer.line));
    }
}

// The publisher's signature of the installer for its header: the text of "ClientSetup.sig"
// with its line break as "|"; empty when there is none that reads (the client then refuses the
// installer).
std::string InstallerSignature(const std::wstring& path)
{
    const std::optional<std::string> text = platform::ReadFileBounded(platform::ToUtf8(path) + ".sig", kMaxSignatureFileBytes);
    const std::optional<PackageSignature> signature = text ? ParsePackageSignature(*text) : std::nullopt;
    if (!signature)
        return {};
    std::string line = FormatPackageSignature(*signature);
    while (!line.empty() && line.back() == '\n')
        line.pop_back();
    std::replace(line.begin(), line.end(), '\n', '|');
    return " " + line;
}

// "servercmd updateclient <size> <signature>" and the installer's bytes; false when the
// channel ends. A client that knows no signature reads the size and ignores the rest.
bool PushInstaller(Channel& channel)
{
    const std::wstring path = channel.Server().GetProgramFolder() + L"/Client/ClientSetup";
    std::ifstream file(platform::ToUtf8(path), std::ios::binary);
    if (file)
        file.seekg(0, std::ios::end);
    const std::streamoff size = file ? static_cast<std::streamoff>(file.tellg()) : -1;
    if (size < 0) {
        WriteLog(L"*** Error *** Update client failed. [0x1002][%s]", channel.Dotted());
        return true;
    }
    file.seekg(0);
    channel.Send(platform::FormatNarrow("servercmd updateclient %ld", static_cast<long>(size)) +
                 InstallerSignature(path) + "\r\n");
    std::array<char, kInstallerBlock> block{};
    std::streamoff sent = 0;
    while (sent < size && file.read(block.data(), block.size()).gcount() > 0) {
        channel.Send({block.data(), static_cast<size_t>(file.gcount())});
        sent += file.gcount();
    }
    // A file cut while it was sent leaves the peer waiting for bytes that never come.
    if (sent != size)
        return false;
    const std::optional<Answer> answer = channel.Read(kAnswerLimit);
    if (!answer)
        return false;
    if (!answer->line.starts_with('+'))
        WriteLog(L"*** Error *** Update client failed. [0x1001][%s]", channel.Dotted());
    return true;
}

// Pushes the command and acts on its answer; false when the channel ends.
bool PushCommand(Channel& channel, const std::wstring& command)
{
    if (command == L"updateclient")
        return PushInstaller(channel);
    const std::optional<Answer> answer =
        channel.Exchange("servercmd " + platform::ToUtf8(command) + "\r\n",
                         command == L"processinfo" ? kProcessListLimit : kAnswerLimit);
    if (!answer)
        return false;
    ActOnAnswer(channel, command, *answer);
    return true;
}

// A long-lived channel's count among the open ones, for as long as it serves.
class ChannelHold {
public:
    ChannelHold(ServerQueues& queues, in_addr_t address, ChannelKind kind)
        : queues_(queues), address_(address), kind_(kind), held_(queues.OpenChannel(address, kind))
    {
    }
    ~ChannelHold()
    {
        if (held_)
            queues_.CloseChannel(address_, kind_);
    }
    ChannelHold(const ChannelHold&) = delete;
    ChannelHold& operator=(const ChannelHold&) = delete;

    // False when every channel place is taken: the peer is told so and the channel ends.
    [[nodiscard]] bool Held(const Channel& channel) const
    {
        if (!held_) {
            WriteLog(L"*** ERROR *** Channel from %s refused: %d channels are open", channel.Dotted(),
                     static_cast<int>(kLongChannelLimit));
            channel.Send(kChannelsFullReply);
        }
        return held_;
    }

private:
    ServerQueues& queues_;
    in_addr_t address_;
    ChannelKind kind_;
    bool held_;
};

void ServeCommandChannel(RequestContext& context)
{
    Channel channel(context);
    const ChannelHold hold(channel.Queues(), channel.Address(), ChannelKind::Commands);
    if (!hold.Held(channel))
        return;
    // Read before the queue's lock is taken.
    std::vector<std::wstring> first{L"systeminfo"};
    if (const std::optional<std::wstring> hide = ReadConfigText(L"HideGameDisk"))
        first.emplace_back(ReadIntField(*hide) < 1 ? L"hidegamedisk 0" : L"hidegamedisk 1");
    channel.Queues().ResetServerCmds(channel.Address(), first);
    channel.StartCheck();
    while (channel.Running() && !channel.PeerGone()) {
        if (!channel.PeriodicKeepAlive())
            return;
        const std::vector<std::wstring> batch = channel.Queues().TakeServerCmds(channel.Address());
        if (!batch.empty()) {
            if (!channel.KeepAlive())
                return;
            for (const std::wstring& command : batch) {
                if (!PushCommand(channel, command))
                    return;
            }
            channel.PauseAfterBatch();
        }
        (void)channel.Queues().WaitForServerCmds(channel.Address(), channel.Waiter(), channel.IdleWait(),
                                                 channel.RunningFlag());
    }
}

// Only an operator's console gets here: the word needs an operator session.
void ServeLogChannel(RequestContext& context)
{
    Channel channel(context);
    const ChannelHold hold(channel.Queues(), channel.Address(), ChannelKind::Log);
    if (!hold.Held(channel))
        return;
    // Only a console's own channel may drop the lines that wait for the consoles.
    if (channel.Queues().IsConsole(channel.Dotted()))
        (void)channel.Queues().TakeLogLines();
    channel.StartCheck();
    while (channel.Running() && !channel.PeerGone()) {
        const bool console = channel.Queues().IsConsole(channel.Dotted());
        if (console) {
            if (!channel.PeriodicKeepAlive())
                return;
            const std::vector<std::wstring> lines = channel.Queues().TakeLogLines();
            if (!lines.empty() && !channel.KeepAlive())
                return;
            for (const std::wstring& line : lines) {
                if (!channel.Exchange("servercmd loginfo " + platform::ToUtf8(line) + "\r\n"))
                    return;
            }
        }
        // Keep-alives go to a console's channel only.
        (void)channel.Queues().WaitForLogLines(channel.Dotted(), channel.Waiter(),
                                               console ? channel.IdleWait() : channel.LongestWait(),
                                               channel.RunningFlag());
    }
}

} // namespace

platform::CurrentInstance<PushChannelTiming>& CurrentPushChannelTiming()
{
    static platform::CurrentInstance<PushChannelTiming> timing(
        std::make_shared<PushChannelTiming>(PushChannelTiming{.now = [] {
            return std::chrono::duration_cast<std::chrono::milliseconds>(
                std::chrono::steady_clock::now().time_since_epoch());
        }}));
    return timing;
}

void PushChannels::RegisterHandlers(CommandHandlerRegistry& registry)
{
    registry.Register(CommandWord::GetServerCmd, ServeCommandChannel);
    registry.Register(CommandWord::GetLog, ServeLogChannel);
}
