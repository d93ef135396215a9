/*
 * Feeds canned command output and cgroup text to platform::LogindSessions and checks which session
 * it reports. One callback stands in for running a command, an optional second one for reading the
 * cgroup of a process. The lookup by seat runs two commands, the first for the session id and the
 * second for that session's properties. The lookup by process takes the id from the cgroup path
 * and then asks for the properties. Both refuse sessions that are not a user's graphical one, and
 * an id has to pass a check before it goes into a command.
 */
#include "platform/InteractiveUser.h"

#include "platform/TextCodec.h"

#include <gtest/gtest.h>

namespace {

// seat answers the first command and session the second; nullopt stands for a command that failed.
struct SessionCase {
    const char* label;
    std::optional<std::string> seat;
    std::optional<std::string> session;
    bool found;
};

TEST(InteractiveUser, ReadsTheActiveUserSessionOfSeat0)
{
    const std::string good = "Name=ann\nUser=1000\nLeader=1234\nType=x11\nClass=user\nActive=yes\n";
    // Most refused rows spoil one step of the lookup. "10x" must be refused as a whole rather than
    // read as 10, and a leader of 1 is not accepted although it is a number. The wayland row also
    // lacks the final newline, so the last line must count without one. The garbage row has no
    // ActiveSession key, so its good second answer must not help.
    const std::vector<SessionCase> cases = {
        {"x11 session", "ActiveSession=3\n", good, true},
        {"wayland session", "ActiveSession=c2\n", "Name=ann\nUser=1000\nLeader=1234\nType=wayland\nClass=user\nActive=yes", true},
        {"no active session", "ActiveSession=\n", good, false},
        {"loginctl failed", std::nullopt, good, false},
        {"session vanished", "ActiveSession=3\n", std::nullopt, false},
        {"login screen", "ActiveSession=3\n", "Name=gdm\nUser=120\nLeader=99\nType=wayland\nClass=greeter\nActive=yes\n", false},
        {"text console", "ActiveSession=3\n", "Name=ann\nUser=1000\nLeader=1234\nType=tty\nClass=user\nActive=yes\n", false},
        {"not active", "ActiveSession=3\n", "Name=ann\nUser=1000\nLeader=1234\nType=x11\nClass=user\nActive=no\n", false},
        {"bad uid", "ActiveSession=3\n", "Name=ann\nUser=10x\nLeader=1234\nType=x11\nClass=user\nActive=yes\n", false},
        {"leader init", "ActiveSession=3\n", "Name=ann\nUser=1000\nLeader=1\nType=x11\nClass=user\nActive=yes\n", false},
        {"no leader", "ActiveSession=3\n", "Name=ann\nUser=1000\nType=x11\nClass=user\nActive=yes\n", false},
        {"no name", "ActiveSession=3\n", "User=1000\nLeader=1234\nType=x11\nClass=user\nActive=yes\n", false},
        {"garbage", "\xff\xfe\n=\n", good, false},
    };
    for (const SessionCase& c : cases) {
        std::vector<std::vector<std::wstring>> commands;
        platform::LogindSessions sessions([&](const std::vector<std::wstring>& arguments) {
            commands.push_back(arguments);
            // The current command is already recorded here, so a size of 1 means the first call.
            return commands.size() == 1 ? c.seat : c.session;
        });
        const std::optional<platform::InteractiveSession> session = sessions.ActiveSession();
        ASSERT_EQ(session.has_value(), c.found) << c.label;
        // Holds for the refused rows too: the seat is asked before anything else can fail.
        EXPECT_EQ(commands.front(),
                  (std::vector<std::wstring>{L"loginctl", L"show-seat", L"seat0", L"--property=ActiveSession"}));
        if (!c.found)
            continue;
        // The third word of the second command is the id taken from the first answer, "3" or "c2"
        // here. at() throws if no second command was run.
        EXPECT_EQ(commands.at(1).at(2), platform::FromUtf8(session->id)) << c.label;
        EXPECT_EQ(session->uid, 1000u);
        EXPECT_EQ(session->userName, L"ann");
        EXPECT_EQ(session->leader, 1234);
    }
}

// The session a process runs in is the one whose scope holds it, shown or not; its display is
// logind's.
TEST(InteractiveUser, FindsTheGraphicalSessionOfAProcessByItsScope)
{
    // Active=no would make the lookup by seat find nothing; here the session still counts.
    const std::string x11 = "Name=ann\nUser=1000\nLeader=1234\nType=x11\nClass=user\nActive=no\nDisplay=:0\n";
    struct Case {
        const char* label;
        std::optional<std::string> cgroup;
        std::string session;
        std::optional<std::string> id;
    };
    // The id may stand on a later line, as in the v1 row, or above a deeper folder, as in
    // session-3.scope/app. The ending must match exactly, so session-3.scopes is no session. The
    // last two rows have a usable id and are refused for their properties instead.
    const std::vector<Case> cases = {
        {"cgroup v2", "0::/user.slice/user-1000.slice/session-3.scope\n", x11, "3"},
        {"cgroup v1", "12:pids:/user.slice\n1:name=systemd:/user.slice/user-1000.slice/session-c2.scope\n",
         x11, "c2"},
        {"inside the scope", "0::/user.slice/user-1000.slice/session-3.scope/app\n", x11, "3"},
        {"a user service", "0::/user.slice/user-1000.slice/user@1000.service/app.slice/x.scope\n", x11,
         std::nullopt},
        {"a system service", "0::/system.slice/vantrel.service\n", x11, std::nullopt},
        {"not a scope", "0::/user.slice/session-3.scopes\n", x11, std::nullopt},
        {"hostile id", "0::/user.slice/session-3;reboot.scope\n", x11, std::nullopt},
        {"unreadable", std::nullopt, x11, std::nullopt},
        {"text console", "0::/user.slice/user-1000.slice/session-3.scope\n",
         "Name=ann\nUser=1000\nLeader=1234\nType=tty\nClass=user\nActive=yes\n", std::nullopt},
        {"login screen", "0::/user.slice/user-120.slice/session-c1.scope\n",
         "Name=gdm\nUser=120\nLeader=99\nType=x11\nClass=greeter\nActive=yes\n", std::nullopt},
    };
    for (const Case& c : cases) {
        std::vector<std::vector<std::wstring>> commands;
        pid_t asked = 0;
        platform::LogindSessions sessions(
            [&](const std::vector<std::wstring>& arguments) {
                commands.push_back(arguments);
                // Every command gets the same text, which names no id, so the id in the result can
                // only come from the cgroup path.
                return std::optional<std::string>(c.session);
            },
            [&](pid_t pid) {
                asked = pid;
                return c.cgroup;
            });
        const std::optional<platform::InteractiveSession> session = sessions.SessionOfProcess(4321);
        // The process id must reach the reader unchanged, even in rows where the reader returns
        // nothing.
        EXPECT_EQ(asked, 4321) << c.label;
        ASSERT_EQ(session.has_value(), c.id.has_value()) << c.label;
        if (!c.id) {
            // A refused row may or may not have run a command: the text console is recognised only
            // from its properties, while an unreadable cgroup leaves no id to ask about. If a
            // command did run, its id must be valid.
            if (!commands.empty()) {
                EXPECT_TRUE(platform::IsValidSessionId(platform::ToUtf8(commands.front().at(2)))) << c.label;
            }
            continue;
        }
        EXPECT_EQ(session->id, *c.id) << c.label;
        // The first command is already show-session, so the seat is not consulted on this path.
        EXPECT_EQ(commands.at(0).at(1), L"show-session") << c.label;
        EXPECT_EQ(session->display, ":0");
        EXPECT_EQ(session->leader, 1234);
    }
}

TEST(InteractiveUser, AHostileSessionIdNeverReachesACommand)
{
    // The ids with a leading dash would read as options to the command, even though arguments are
    // passed as a list and not through a shell.
    for (const char* id : {"3 --help", "../3", "3;reboot", "-3", "--property=X"}) {
        int calls = 0;
        platform::LogindSessions sessions([&](const std::vector<std::wstring>&) {
            ++calls;
            return std::optional<std::string>(std::string("ActiveSession=") + id + "\n");
        });
        EXPECT_FALSE(sessions.ActiveSession()) << id;
        // One call means that the seat was asked and the show-session command never followed.
        EXPECT_EQ(calls, 1) << id;
        EXPECT_FALSE(platform::IsValidSessionId(id)) << id;
    }
    EXPECT_TRUE(platform::IsValidSessionId("c12"));
    EXPECT_FALSE(platform::IsValidSessionId(""));
}

} // namespace
