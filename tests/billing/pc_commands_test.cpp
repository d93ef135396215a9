// The pushed PC commands: which side answers which word, the answers both sides give alike, and
// the guards on what comes from the network.
#include "billing/PcCommands.h"

#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <future>
#include <optional>
#include <string>
#include <vector>

#include "billing/ServiceLink.h"
#include "billing/support/FakeNetInfo.h"
#include "billing/support/RecordingPcControl.h"
#include "platform/TextCodec.h"
#include "platform/UniqueFd.h"

namespace {

// One text looked up on both sides, with nullopt meaning that the side does not answer it. The
// argument is compared for the client alone, and its default of "" also asserts that a word
// without an argument yields an empty one.
struct FindCase {
    const char* text;
    std::optional<PcCommand> console;
    std::optional<PcCommand> client;
    const char* argument = "";
};

class FindPcCommandTest : public ::testing::TestWithParam<FindCase> {};

TEST_P(FindPcCommandTest, MatchesExactWordsExactlyAndPrefixesInAnyCase)
{
    const FindCase& row = GetParam();
    const auto console = FindPcCommand(row.text, kConsoleSide);
    const auto client = FindPcCommand(row.text, kClientSide);
    // Both lookups are reduced to an optional command, so one comparison covers "not found" as
    // well as "found the wrong word".
    EXPECT_EQ(console ? std::optional(console->command) : std::nullopt, row.console);
    // Fatal, unlike the console's check, because the argument comparison below makes sense only
    // for the expected command.
    ASSERT_EQ(client ? std::optional(client->command) : std::nullopt, row.client);
    if (client) {
        EXPECT_EQ(client->argument, row.argument);
    }
}

// Plain words must match to the last character: "Reboot" and "reboot " find nothing. Words with an
// argument match by prefix in any case, so "REBOOT READY 30" is DelayedReboot with "30" left over,
// while "reboot ready" with nothing after it is refused. "vnc start admin" gives nothing on the
// console's side rather than falling back to VncStart, so a longer text is never cut down to a
// shorter word there.
INSTANTIATE_TEST_SUITE_P(
    Words, FindPcCommandTest,
    ::testing::Values(FindCase{"checkconnect", PcCommand::CheckConnect, PcCommand::CheckConnect},
                      FindCase{"CHECKCONNECT", std::nullopt, std::nullopt},
                      FindCase{"Reboot", std::nullopt, std::nullopt},
                      FindCase{"reboot ", std::nullopt, std::nullopt},
                      FindCase{"REBOOT READY 30", PcCommand::DelayedReboot, PcCommand::DelayedReboot, "30"},
                      FindCase{"reboot ready", std::nullopt, std::nullopt},
                      FindCase{"vnc start", PcCommand::VncStart, PcCommand::VncStart},
                      FindCase{"vnc start admin", std::nullopt, PcCommand::VncStartAdmin},
                      FindCase{"vnc monitor admin", std::nullopt, PcCommand::VncMonitorAdmin},
                      FindCase{"vnc stop", PcCommand::VncStop, PcCommand::VncStop},
                      FindCase{"lockui", std::nullopt, PcCommand::LockUi},
                      FindCase{"unlockui", PcCommand::UnlockUi, PcCommand::UnlockUi},
                      FindCase{"exitclient", std::nullopt, PcCommand::ExitClient},
                      FindCase{"UpdateClient 4096", std::nullopt, PcCommand::UpdateClient, "4096"},
                      FindCase{"hidegamedisk 1", std::nullopt, PcCommand::HideGameDisk, "1"},
                      FindCase{"hidegamedisk", std::nullopt, std::nullopt},
                      FindCase{"processinfo", std::nullopt, PcCommand::ProcessInfo},
                      FindCase{"endprocess 12|34|", std::nullopt, PcCommand::EndProcess, "12|34|"},
                      FindCase{"vnc ready 10.0.0.5|5900", std::nullopt, std::nullopt},
                      FindCase{"", std::nullopt, std::nullopt}));

// Checks the word table itself, so a newly added word is covered without a new row here. A command
// listed twice would show up as a count above zero in the commands seen so far.
TEST(PcCommandWords, EveryWordHasASideAndOneEntry)
{
    std::vector<PcCommand> seen;
    for (const PcCommandWord& word : PcCommandWords()) {
        EXPECT_NE(word.sides, 0u) << word.text;
        EXPECT_EQ(std::count(seen.begin(), seen.end(), word.command), 0) << word.text;
        seen.push_back(word.command);
        // Each word is found as itself on every side that answers it.
        for (const PcCommandSide side : {kConsoleSide, kClientSide}) {
            const auto found = FindPcCommand(word.text, side);
            // The sides are bits of a mask, so a word may belong to one side or to both. The
            // lookup has to agree with the mask in both directions: found where the bit is set,
            // and not found where it is clear.
            EXPECT_EQ(found.has_value(), (word.sides & side) != 0) << word.text;
            if (found) {
                EXPECT_EQ(found->command, word.command) << word.text;
            }
        }
    }
}

// Bad entries are dropped one by one and do not spoil the rest of the list: "12||34|" still gives
// 12 and 34. 2147483647, the largest int, is kept, while 2147483648 is dropped instead of wrapping
// to a negative id. The blank in " 7" and the sign in "+8" are enough to refuse an entry, and a
// last entry needs no closing bar.
TEST(ParseProcessIds, TakesOnlyPlainIdsAboveOne)
{
    const std::vector<std::pair<std::string, std::vector<int>>> table = {
        {"12||34|", {12, 34}},
        {"0|-1|1|abc|12abc| 7|+8|", {}},
        {"2147483647|2147483648|99999999999|", {2147483647}},
        {"5", {5}},
        {"", {}},
    };
    for (const auto& [list, ids] : table) {
        EXPECT_EQ(ParseProcessIds(list), ids) << list;
    }
}

// A link without a network, for the systeminfo answer.
class QuietLink : public CServiceLink {
public:
    QuietLink() : CServiceLink(0, 0) {}
    void OnTask(WorkerTaskInfo*) override {}
};

class AnswerTest : public ::testing::Test {
protected:
    AnswerTest()
    {
        netInfo_ = FakeNetInfo::Complete();
        link_.SetNetInfo(&netInfo_);
    }

    // The answer the command gets on the client's side, and the step after it.
    std::pair<std::string, PushStep> Answer(const std::string& text, PcControl* control)
    {
        // The lookup uses the client's side, so words that belong to the client alone can be
        // passed in as well.
        const auto pushed = FindPcCommand(text, kClientSide);
        int ends[2] = {-1, -1};
        // The lookup is tested first, so no descriptors are opened for an unknown word. Either
        // failure is recorded and an empty pair returned, which keeps the null result from being
        // dereferenced below.
        if (!pushed || ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
            ADD_FAILURE() << "no word or no socket pair for " << text;
            return {};
        }
        // Both descriptors are declared before the reader, whose task uses this one by reference,
        // so they are closed only after the task has ended.
        const platform::UniqueFd ours(ends[0]);
        const platform::UniqueFd theirs(ends[1]);
        // Read on while the answer is written: a long one does not fit the socket's buffer.
        auto reader = std::async(std::launch::async, [&] {
            std::string answer;
            std::array<char, 65536> buffer{};
            // Ends when read returns 0 at the end of the stream, or -1 on an error. The end of the
            // stream comes from the shutdown after the answer is written.
            for (ssize_t got = 0; (got = ::read(ours.get(), buffer.data(), buffer.size())) > 0;) {
                answer.append(buffer.data(), static_cast<size_t>(got));
            }
            return answer;
        });
        const PushStep step = AnswerPcCommand(*pushed, theirs.get(), control, link_);
        ::shutdown(theirs.get(), SHUT_WR);
        // Waits for the reader to finish. It can do so because the writing end was shut down just
        // above; that descriptor is still open here, so without the shutdown the last read would
        // block for good.
        return {reader.get(), step};
    }

    // Declared before the link, which is handed its address, so it is destroyed after the link.
    FakeNetInfo netInfo_;
    QuietLink link_;
};

// Runs each row through the client's lookup and compares three things: the bytes sent back, the
// step returned to the caller and the calls made on the control.
TEST_F(AnswerTest, AnswersAndCarriesOutEachSharedWord)
{
    struct Row {
        const char* text;
        std::string answer;
        std::vector<std::string> calls;
        PushStep step = PushStep::Next;
    };
    // The delay is held between 0 and 3600: "-5" becomes 0 and a number too long for an integer
    // becomes 3600. "hidegamedisk x" shows the drives again, so an unreadable argument does not
    // hide them. "endprocess 0|-1|abc|" leaves no usable id, so the control is not called, yet the
    // answer is still "+OK".
    const std::vector<Row> table = {
        {"checkconnect", "normal connection\r\n", {}},
        {"reboot", "reboot ready\r\n", {"reboot"}},
        {"shutdown", "shutdown ready\r\n", {"shutdown"}},
        {"logoff", "logoff ready\r\n", {"logoff"}},
        // The link suspends the PC once the channel is closed.
        {"sleep", "sleep ready\r\n", {}, PushStep::Suspend},
        {"reboot ready 30", "reboot ready\r\n", {"reboot in 30"}},
        {"reboot ready 99999999999999999999", "reboot ready\r\n", {"reboot in 3600"}},
        {"reboot ready -5", "reboot ready\r\n", {"reboot in 0"}},
        {"vnc start", "vnc ready 5901\r\n", {"control"}},
        {"vnc start admin", "vnc ready for admin 5901\r\n", {"control"}},
        {"vnc monitor admin", "vnc ready for admin 5901\r\n", {"view"}},
        {"vnc monitor", "vnc ready 5901\r\n", {"view"}},
        {"vnc stop", "vnc stopped\r\n", {"stop view"}},
        {"systeminfo", platform::ToUtf8(link_.SystemInfoText()), {}},
        {"hidegamedisk 1", "+OK Hide game disk ready\r\n", {"hide drives"}},
        {"hidegamedisk x", "+OK Hide game disk ready\r\n", {"show drives"}},
        {"processinfo", "1;init;root|42;caf\xc3\xa9;anna|\r\n", {}},
        {"endprocess 0|-1|abc|", "+OK End process ready\r\n", {}},
        {"endprocess 12||34|", "+OK End process ready\r\n", {"end 12 34"}},
        // The side's own words are not answered here.
        {"lockui", "cmd unknown\r\n", {}},
    };
    for (const Row& row : table) {
        // A new control for each row, so calls recorded for one word cannot appear under the next.
        RecordingPcControl control;
        const auto [answer, step] = Answer(row.text, &control);
        EXPECT_EQ(answer, row.answer) << row.text;
        EXPECT_EQ(step, row.step) << row.text;
        EXPECT_EQ(control.Calls(), row.calls) << row.text;
    }
}

// The control pointer may be null. These words then answer as if they had been carried out, so the
// peer cannot tell from the reply that nothing was done.
TEST_F(AnswerTest, AnswersTheSameWithoutAControl)
{
    for (const char* text : {"reboot", "reboot ready 5", "vnc stop", "hidegamedisk 1", "endprocess 12|"}) {
        RecordingPcControl control;
        EXPECT_EQ(Answer(text, nullptr).first, Answer(text, &control).first) << text;
    }
    // Two answers carry data from the control and so do differ without one: the port becomes 0,
    // and the process list is empty with just its line end left.
    EXPECT_EQ(Answer("vnc start", nullptr).first, "vnc ready 0\r\n");
    EXPECT_EQ(Answer("processinfo", nullptr).first, "\r\n");
}

TEST_F(AnswerTest, CutsAProcessListAfterItsLastWholeEntryWithinTheLimit)
{
    RecordingPcControl control;
    // One entry is 7 + 100 + 6 = 113 characters, all ASCII, so its length is the same in UTF-8 and
    // the byte checks below can use entry.size().
    const std::wstring entry = L"123456;" + std::wstring(100, L'n') + L";user|";
    control.processList.clear();
    // Runs until the list is over the limit, so at least one entry has to be cut off.
    while (control.processList.size() <= kMaxProcessListBytes) {
        control.processList += entry;
    }
    const auto [answer, step] = Answer("processinfo", &control);
    // Fatal because the substr below starts at size() - 3, which would wrap around for a shorter
    // answer and throw.
    ASSERT_GE(answer.size(), 3u);
    EXPECT_LE(answer.size(), kMaxProcessListBytes + 2);
    EXPECT_EQ(answer.substr(answer.size() - 3), "|\r\n");
    // Without the two bytes of the line end, the length must be a multiple of 113. A remainder
    // would mean that an entry was cut in the middle.
    EXPECT_EQ((answer.size() - 2) % entry.size(), 0u);
}

} // namespace
