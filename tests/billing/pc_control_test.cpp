// The PC-control words called through their handlers on one end of a socket pair, so that the
// reply and the commands queued for each PC can be read back directly.
#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "billing/PcControlCommands.h"
#include "billing/RequestContext.h"
#include "billing/ServiceServer.h"
#include "platform/TextCodec.h"
#include "platform/UniqueFd.h"
#include "records/support/DataTestDatabase.h"

namespace {

constexpr const char* kPc = "127.0.0.31";
// A second PC that no request names; its queue shows whether a command went to the wrong address.
constexpr const char* kOtherPc = "127.0.0.32";

// Calls handlers through the registry, as found by their word, against a server object of its own.
// The replies come back over a socket pair, and the commands meant for the PCs are read from the
// server's queues.
class PcControl : public DataTestDatabase {
protected:
    PcControl() { commands_.RegisterHandlers(registry_); }

    // The reply of the word with its argument text, sent from the console's address.
    std::string Call(CommandWord word, const std::wstring& arguments)
    {
        int ends[2] = {-1, -1};
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
            ADD_FAILURE() << "no socket pair";
            return {};
        }
        const platform::UniqueFd ours(ends[0]);
        const platform::UniqueFd theirs(ends[1]);
        sockaddr_in console{};
        console.sin_family = AF_INET;
        console.sin_addr.s_addr = inet_addr("127.0.0.1");
        RequestContext context(server_, theirs.get(), console, word, arguments);
        const CommandHandler* handler = registry_.Find(word);
        if (handler == nullptr) {
            ADD_FAILURE() << "no handler";
            return {};
        }
        (*handler)(context);
        ::shutdown(theirs.get(), SHUT_WR);
        // Reading starts only after the handler has returned, so this helper suits replies that
        // fit the socket's buffer. The shutdown above gives the loop its end of stream.
        std::string reply;
        std::array<char, 4096> buffer{};
        for (ssize_t got = 0; (got = ::read(ours.get(), buffer.data(), buffer.size())) > 0;)
            reply.append(buffer.data(), static_cast<size_t>(got));
        return reply;
    }
    // Takes the commands out of the queue, so a second call shows just what was queued since the
    // first. The tests rely on this to check one request at a time.
    std::vector<std::wstring> Queued(const char* address)
    {
        return server_.Queues().TakeServerCmds(inet_addr(address));
    }

    CServiceServer server_;
    PcControlCommands commands_;
    CommandHandlerRegistry registry_;
};

using Commands = std::vector<std::wstring>;

// For CmdShutdown the number picks the command: 1 is shutdown, 2 reboot, 0 logoff and -1 sleep. An
// unknown number such as 7 queues nothing but is still answered "+OK", so the reply does not prove
// that a command was queued.
TEST_F(PcControl, KindWordsQueueTheirCommandForTheNamedPcOnly)
{
    struct Case {
        CommandWord word;
        const wchar_t* kind;
        Commands queued;
    };
    const Case cases[] = {
        {CommandWord::CmdShutdown, L"1", {L"shutdown"}},
        {CommandWord::CmdShutdown, L"2", {L"reboot"}},
        {CommandWord::CmdShutdown, L"0", {L"logoff"}},
        {CommandWord::CmdShutdown, L"-1", {L"sleep"}},
        {CommandWord::CmdShutdown, L"7", {}},
        {CommandWord::CmdVnc, L"0", {L"vnc start admin"}},
        {CommandWord::CmdVncMonitor, L"5", {L"vnc monitor admin"}},
        {CommandWord::CmdVncStop, L"0", {L"vnc stop"}},
        {CommandWord::CmdUpdateClient, L"0", {L"updateclient"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(platform::ToUtf8(c.kind));
        EXPECT_EQ(Call(c.word, std::wstring(c.kind) + L"\t" + platform::FromUtf8(kPc)), "+OK \r\n");
        EXPECT_EQ(Queued(kPc), c.queued);
        EXPECT_EQ(Queued(kOtherPc), Commands{});
    }
}

// A bad address or id list is refused before anything reaches a queue. "127.0.0" is listed because
// inet_addr would accept such a short form. One bad id refuses the whole request: "1234|abc|" does
// not end 1234 either, unlike ParseProcessIds, which drops the bad entry and keeps the others.
TEST_F(PcControl, BadRequestsAreRefusedAndQueueNothing)
{
    struct Case {
        CommandWord word;
        const wchar_t* arguments;
    };
    const Case cases[] = {
        {CommandWord::CmdShutdown, L"1"},
        {CommandWord::CmdShutdown, L"1\tnot-an-address"},
        {CommandWord::CmdShutdown, L"1\t127.0.0"},
        {CommandWord::CmdVnc, L"0\t127.0.0.31 "},
        {CommandWord::CmdProcessInfo, L""},
        {CommandWord::CmdProcessInfo, L"pc31"},
        {CommandWord::EndProcess, L"127.0.0.31"},
        {CommandWord::EndProcess, L"127.0.0.31\t"},
        {CommandWord::EndProcess, L"127.0.0.31\t|"},
        {CommandWord::EndProcess, L"127.0.0.31\t1|"},
        {CommandWord::EndProcess, L"127.0.0.31\t0|"},
        {CommandWord::EndProcess, L"127.0.0.31\t1234|-5|"},
        {CommandWord::EndProcess, L"127.0.0.31\t1234|abc|"},
        {CommandWord::EndProcess, L"127.0.0.31\t99999999999|"},
        {CommandWord::EndProcess, L"127.0.0.31\t1234 rm|"},
        {CommandWord::EndProcess, L"bad\t1234|"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(platform::ToUtf8(c.arguments));
        EXPECT_EQ(Call(c.word, c.arguments), "-ERR Invalid parameter.\r\n");
        EXPECT_EQ(Queued(kPc), Commands{});
    }
}

// The request names the PC by its id, not by its address, so the address has to come from the PC's
// record. An unknown id, a text that is no number and a negative id share one error, while a
// missing id field counts as an invalid parameter.
TEST_F(PcControl, ExitClientQueuesForThePcOfTheId)
{
    const int pc = AddPc(L"PC31", platform::FromUtf8(kPc));
    EXPECT_EQ(Call(CommandWord::ExitClient, L"boss\t" + std::to_wstring(pc)), "+OK \r\n");
    EXPECT_EQ(Queued(kPc), Commands{L"exitclient"});

    for (const std::wstring& id : {std::to_wstring(pc + 100), std::wstring(L"x"), std::wstring(L"-1")}) {
        EXPECT_EQ(Call(CommandWord::ExitClient, L"boss\t" + id),
                  "-ERR Getting client information has failed.\r\n");
        EXPECT_EQ(Queued(kPc), Commands{});
    }
    EXPECT_EQ(Call(CommandWord::ExitClient, L"boss"), "-ERR Invalid parameter.\r\n");
}

// A request answers with the list stored at that moment and queues "processinfo" to fetch a newer
// one. The console therefore sees the result of its first request when it asks again. Lists are
// kept by address, and fields after the address are ignored.
TEST_F(PcControl, ProcessInfoAnswersTheNamedPcsOwnLatestList)
{
    // Empty until the PC answered, then its own list even after another PC answered later.
    EXPECT_EQ(Call(CommandWord::CmdProcessInfo, platform::FromUtf8(kPc)), "+OK \r\n");
    EXPECT_EQ(Queued(kPc), Commands{L"processinfo"});
    server_.Queues().SetProcessList(inet_addr(kPc), L"1234;bash;joe|");
    server_.Queues().SetProcessList(inet_addr(kOtherPc), L"99;sshd;root|");
    EXPECT_EQ(Call(CommandWord::CmdProcessInfo, platform::FromUtf8(kPc) + L"\tignored"),
              "+OK 1234;bash;joe|\r\n");
    EXPECT_EQ(Queued(kPc), Commands{L"processinfo"});
    EXPECT_EQ(Queued(kOtherPc), Commands{});
}

TEST_F(PcControl, EndProcessIsAppendedPastTheQueueLimit)
{
    // Fills the queue to its limit. The result turns from 1 to 0 on the next call, which proves
    // that the queue is full before EndProcess is tried.
    for (size_t i = 0; i < kQueuedCommandLimit; ++i)
        ASSERT_EQ(server_.QueueServerCmd(inet_addr(kPc), 0, ID_SERVER_VNC_STOP), 1);
    ASSERT_EQ(server_.QueueServerCmd(inet_addr(kPc), 0, ID_SERVER_VNC_STOP), 0);

    EXPECT_EQ(Call(CommandWord::EndProcess, platform::FromUtf8(kPc) + L"\t1234||5678|"), "+OK \r\n");
    const Commands queued = Queued(kPc);
    // EndProcess goes in as one entry beyond the limit. The check is fatal because back() must not
    // be called on an empty vector.
    ASSERT_EQ(queued.size(), kQueuedCommandLimit + 1);
    // The id list is passed on as it was written, including the empty entry between the two bars.
    EXPECT_EQ(queued.back(), L"endprocess 1234||5678|");
    EXPECT_EQ(Queued(kOtherPc), Commands{});
}

} // namespace
