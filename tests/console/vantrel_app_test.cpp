// The server program's start: its own command-line words and the order of its steps, with
// every step that would touch the machine recorded instead.
#include "console/app/VantrelApp.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/TextCodec.h"

namespace {

using Arguments = std::vector<std::wstring>;
using Calls = std::vector<std::wstring>;

// The first tests call the command-line parsers and the autostart text directly, mostly with
// tables of arguments and expected results. The later ones run the whole start through
// RecordingApp, whose overrides note each step in a list and return a set result. Run's exit code
// and that list are then compared with the expected ones, so a step that is missing, added or
// moved fails the test.
TEST(NotificationRequest, TakesItsTwoValuesWhateverTheirFirstCharacter)
{
    struct Case {
        Arguments arguments;
        std::optional<NotificationRequest> expected;
    };
    // The word -notification has to come first and needs a further argument. Option names match in
    // any case and with either - or / in front, and of two -msg values the later one wins, so
    // "first" gives way to "second".
    const Case cases[] = {
        {{L"-notification"}, std::nullopt},
        {{L"-msg=hi", L"-notification"}, std::nullopt},
        {{L"-notification", L"/MSG=hi"}, NotificationRequest{L"hi", L""}},
        {{L"-NOTIFICATION", L"-msg=first", L"-soundpath=/s/a.wav", L"-msg=second"},
         NotificationRequest{L"second", L"/s/a.wav"}},
        // The form of the service's own notices: the text as the second argument.
        {{L"-notification", L"The PC will reboot."}, NotificationRequest{L"The PC will reboot.", L""}},
        // A text is one argument: quotes and option-like words in it stay text.
        {{L"-notification", L"-msg=Member - \"x\" -soundpath=/evil just logged in",
          L"-soundpath=/s/real.wav"},
         NotificationRequest{L"Member - \"x\" -soundpath=/evil just logged in", L"/s/real.wav"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(platform::ToUtf8(JoinCommandLine(c.arguments)));
        const std::optional<NotificationRequest> parsed = ParseNotificationRequest(c.arguments);
        // Stops here on a mismatch, because the comparisons below read the expected value whenever
        // a request was parsed.
        ASSERT_EQ(parsed.has_value(), c.expected.has_value());
        if (parsed) {
            EXPECT_EQ(parsed->message, c.expected->message);
            EXPECT_EQ(parsed->soundPath, c.expected->soundPath);
        }
    }
}

TEST(ConsoleWords, InstallWakeOnLanAndQuietStart)
{
    EXPECT_TRUE(IsInstallRequest({L"-INSTALL"}));
    // The word counts only when it stands alone, so a further argument makes it no install
    // request.
    EXPECT_FALSE(IsInstallRequest({L"-install", L"x"}));
    EXPECT_FALSE(IsInstallRequest({}));
    // The address must be six pairs of hex digits with colons between them: a last group of "F" or
    // "FF0" is refused, as are dashes or no separators. -wol must come first, while words after
    // the address do no harm.
    const std::pair<Arguments, bool> wakes[] = {
        {{L"-wol", L"AA:BB:CC:DD:EE:FF"}, true},
        {{L"-WOL", L"aa:bb:cc:dd:ee:ff", L"x"}, true},
        {{L"-wol", L"AABBCCDDEEFF"}, false},
        {{L"-wol", L"AA:BB:CC:DD:EE:F"}, false},
        {{L"-wol", L"AA:BB:CC:DD:EE:FF0"}, false},
        {{L"-wol", L"AA-BB-CC-DD-EE-FF"}, false},
        {{L"x", L"-wol", L"AA:BB:CC:DD:EE:FF"}, false},
        {{L"-wol"}, false},
    };
    for (const auto& [arguments, taken] : wakes) {
        SCOPED_TRACE(platform::ToUtf8(JoinCommandLine(arguments)));
        EXPECT_EQ(WakeOnLanRequest(arguments).has_value(), taken);
    }
    EXPECT_TRUE(IsQuietStart({L"-MINI"}));
    EXPECT_FALSE(IsQuietStart({L"-mini", L"x"}));
}

TEST(AutostartEntry, StartsTheConsoleQuietlyWithThePathAsOneArgument)
{
    const std::string text = CVantrelApp::AutostartEntryText(L"/opt/my cafe/$x`y\"z\\w%/Vantrel");
    EXPECT_NE(text.find("[Desktop Entry]\nType=Application\n"), std::string::npos);
    EXPECT_NE(text.find("\nExec=\"/opt/my cafe/\\\\$x\\\\`y\\\\\"z\\\\\\\\w%%/Vantrel\" -mini\n"),
              std::string::npos)
        << text;
    // A line break in the path would end the Exec line early, so no entry text is made at all.
    EXPECT_EQ(CVantrelApp::AutostartEntryText(L"/opt/a\nb/Vantrel"), "");
}

// Records the steps; the service mode and the framework's commands are not run.
class RecordingApp : public CVantrelApp {
public:
    Calls calls;
    bool clientRunning = false;
    bool sendSucceeds = true;

protected:
    // Not recorded, so this step does not appear in the expected lists.
    bool InstallCrashHandler() override { return true; }
    int RunService() override
    {
        calls.push_back(L"service");
        // This is not the exit code of the program: the -service case below expects 0.
        return 1;
    }
    // Fixed to false, so a console already running on the test PC cannot change the result.
    bool IsAnotherInstanceRunning() override { return false; }
    bool IsClientRunning() override
    {
        calls.push_back(L"client check");
        return clientRunning;
    }
    bool SendWakeOnLan(const std::wstring& mac) override
    {
        calls.push_back(L"wol " + mac);
        return sendSucceeds;
    }
    bool InstallService() override
    {
        calls.push_back(L"install service");
        return true;
    }
    bool WriteAutostartEntry() override
    {
        calls.push_back(L"autostart");
        return true;
    }
    bool CreateDumpFolder() override
    {
        calls.push_back(L"dump folder");
        return true;
    }
    bool InitDesktop() override
    {
        calls.push_back(L"desktop");
        // Unlike the other recorded steps, this one also runs the real code, which the exit codes
        // expected for the desktop cases depend on.
        return CVantrelApp::InitDesktop();
    }
    void ExitInstance() override { calls.push_back(L"exit instance"); }
};

TEST(VantrelStart, RunsEachModesStepsInOrderAndCleansUpAfterTheDesktopMode)
{
    struct Case {
        Arguments arguments;
        Calls calls;
        int exitCode;
    };
    // A valid -wol ends without the desktop step, but a malformed address is no request and falls
    // through to it. -install reaches the desktop step as well and still ends with 0. Only
    // -service ends without "exit instance".
    const Case cases[] = {
        {{L"-service"}, {L"client check", L"service"}, 0},
        {{L"-wol", L"AA:BB:CC:DD:EE:FF"}, {L"client check", L"wol AA:BB:CC:DD:EE:FF", L"exit instance"}, 0},
        {{L"-install"},
         {L"client check", L"dump folder", L"install service", L"autostart", L"desktop", L"exit instance"},
         0},
        // Without the window layer the console says it is not part of the build.
        {{L"-mini"}, {L"client check", L"desktop", L"exit instance"}, 1},
        {{L"-wol", L"AABBCCDDEEFF"}, {L"client check", L"desktop", L"exit instance"}, 1},
        {{L"-bogus"}, {L"client check", L"desktop", L"exit instance"}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(platform::ToUtf8(JoinCommandLine(c.arguments)));
        // A new object for each case, so its list of calls starts empty.
        RecordingApp app;
        EXPECT_EQ(app.Run(c.arguments), c.exitCode);
        EXPECT_EQ(app.calls, c.calls);
    }
}

TEST(VantrelStart, EndsAtOnceInEveryModeWhereTheClientProgramRuns)
{
    for (const Arguments& arguments : {Arguments{L"-service"}, Arguments{L"-install"},
                                       Arguments{L"-wol", L"AA:BB:CC:DD:EE:FF"}, Arguments{}}) {
        SCOPED_TRACE(platform::ToUtf8(JoinCommandLine(arguments)));
        RecordingApp app;
        app.clientRunning = true;
        EXPECT_EQ(app.Run(arguments), 1);
        // The client check is the only step: not even "exit instance" follows it.
        EXPECT_EQ(app.calls, Calls{L"client check"});
    }
}

TEST(VantrelStart, AFailedWakeOnLanSendIsReported)
{
    RecordingApp app;
    // The same arguments end with 0 in the table above, so the 1 comes from the failed send alone.
    app.sendSucceeds = false;
    EXPECT_EQ(app.Run({L"-wol", L"AA:BB:CC:DD:EE:FF"}), 1);
}

} // namespace
