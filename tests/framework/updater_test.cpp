// The update run against an update server on loopback, with a recording desktop, product
// window and package runner: the query, the answers, Update/, the signature, the lock, the
// menu item.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <unistd.h>

#include "framework/QueryString.h"
#include "framework/Updater.h"
#include "framework/support/LoopbackHttpServer.h"
#include "framework/support/PackageKeys.h"
#include "framework/support/RecordingRunner.h"
#include "platform/IniFile.h"
#include "platform/InstanceLock.h"
#include "platform/Process.h"
#include "platform/ProgramPath.h"
#include "platform/TextCodec.h"
#include "platform/support/TempFolder.h"

namespace fs = std::filesystem;

namespace {

// Also the path that UpdateEndpoint fills in when the settings name only a host.
constexpr const char* kEndpointPath = "/updatesystem/update.php";
// The release of the running program: a package signed with an earlier one is refused, one signed
// with kNewer is accepted.
const std::string kOldest = "2026-12-01 00:00:00";
const std::string kNewer = "2026-12-20 10:00:00";

// Records what the user would see and answers offers with Yes unless told otherwise. Assigning a
// fresh FakeDesktop clears the records and also sets the answer back to Yes.
struct FakeDesktop final : UpdateDesktop {
    std::vector<std::wstring> messages;
    std::vector<std::wstring> offers;
    std::vector<std::wstring> captions; // of offers and download windows
    std::vector<int> progress;
    int windowsOpened = 0;
    bool answer = true;

    void ShowMessage(const std::wstring& text, const std::wstring& caption) override
    {
        messages.push_back(caption + L": " + text);
    }
    bool AskOffer(const std::wstring& text, const std::wstring& caption) override
    {
        offers.push_back(text);
        captions.push_back(caption);
        return answer;
    }
    void OpenDownloadWindow(const std::wstring& caption) override
    {
        ++windowsOpened;
        captions.push_back(caption);
    }
    void SetDownloadProgress(int percent) override { progress.push_back(percent); }
    void CloseDownloadWindow() override {}
    // Progress values and captions are left out because they belong to a window or an offer that
    // is already counted.
    size_t Shown() const { return messages.size() + offers.size() + static_cast<size_t>(windowsOpened); }
};

// A running main window with a menu bar, as another process holds it.
struct FakeProductWindow final : ProductWindowLink {
    // Off by default, so a test that does not set it runs as if the main program were closed.
    bool exists = false;
    bool hasMenuBar = true;
    std::vector<unsigned> menu{32784, 32786};
    std::vector<std::wstring> texts;
    std::vector<std::wstring> classesAsked;

    bool Exists(const std::wstring& windowClass) override
    {
        classesAsked.push_back(windowClass);
        return exists;
    }
    bool AppendMenuItem(const std::wstring& windowClass, unsigned command, const std::wstring& text) override
    {
        classesAsked.push_back(windowClass);
        if (!exists || !hasMenuBar)
            return false;
        // Compares with the last item only, so a repeated request succeeds without adding a second
        // entry. The menu must hold at least one item for back() to be valid.
        if (menu.back() != command) {
            menu.push_back(command);
            texts.push_back(text);
        }
        return true;
    }
};

// The fields a test may vary in the served entry; those it does not name keep their defaults.
// Designated initializers must follow this order.
struct Answer {
    std::string update = "YES";
    std::string silent = "NO";
    std::string size;
    std::string url;
    std::string info;
    std::string productName = "Vantrel Café";
};

// Puts an entry with id 2 and Update NO first, so code that took the first entry instead of the
// one with id 1 would find no update. Values go in unescaped, so they must be free of XML special
// characters.
std::string AnswerXml(const Answer& a)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<KvUpdate><Config><Config><id value=\"2\"/>"
           "<Update value=\"NO\"/></Config><Config><id value=\"1\"/><Update value=\"" +
           a.update + "\"/><Silent value=\"" + a.silent + "\"/><ProductName value=\"" + a.productName +
           "\"/><PackageSize value=\"" + a.size + "\"/><Info value=\"" + a.info + "\"/><Url value=\"" +
           a.url + "\"/></Config></Config></KvUpdate>";
}

// Joins a loopback server, a temporary program folder and the recorders around CUpdater. A test
// typically publishes a package, serves an answer that names it, calls Run, and then checks the
// records, the server's counters and the Update folder.
class UpdaterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::OverrideExecutablePath(platform::FromUtf8((folder / "Vantrel").string()));
        fs::create_directories(folder / "lock");
    }
    void TearDown() override { platform::OverrideExecutablePath(L""); }

    UpdaterEnvironment Environment() const
    {
        UpdaterEnvironment environment;
        environment.programFolder = platform::FromUtf8(folder.path().string());
        environment.settingsFile = platform::FromUtf8((folder / "Vantrel.ini").string());
        environment.productClass = L"Vantrel";
        environment.lockFolder = (folder / "lock").string();
        // Points at the fixture's own member, so the environment must not outlive the fixture.
        environment.key = &publisher;
        environment.oldestRelease = kOldest;
        // Short limits let the server that never answers fail within seconds instead of holding up
        // the tests.
        environment.limits.connectTimeout = std::chrono::seconds(2);
        environment.limits.textTimeout = std::chrono::seconds(1);
        environment.limits.downloadTimeout = std::chrono::seconds(5);
        environment.limits.stallTimeout = std::chrono::seconds(1);
        return environment;
    }

    // The package and its signature on the server; the answer's Url names it.
    std::string Publish(const std::string& name, const std::string& bytes,
                        const std::string& release = kNewer)
    {
        server.Route("/pkg/" + name, {200, bytes});
        // The signature is made for these bytes and the given release and is served under the
        // package's address plus ".sig". A test that wants a different signature replaces this
        // route afterwards.
        server.Route("/pkg/" + name + ".sig", {200, SignBytes(keys, bytes, release)});
        return platform::ToUtf8(server.Url("/pkg/" + name));
    }
    void Serve(const Answer& answer) { server.Route(kEndpointPath, {200, AnswerXml(answer)}); }

    // These are the arguments the program gets after its own path. The query keeps their order, so
    // the silent pair has to stand before the product name.
    std::vector<std::wstring> Arguments(bool silent) const
    {
        std::vector<std::wstring> arguments{L"-Upgrade",
                                            L"-UpdateUrl=" + UrlEncode(server.Url(kEndpointPath))};
        if (silent) {
            arguments.emplace_back(L"-Silent");
            arguments.emplace_back(L"-CheckUpdate");
        }
        arguments.emplace_back(L"-ProductName=Vantrel");
        arguments.emplace_back(L"-ReleaseTime=2026-12-01+00%3A00%3A00");
        arguments.emplace_back(L"-MachineID=0123456789ABCDEF");
        return arguments;
    }
    // Builds a new CUpdater for each call, like a newly started process; what carries over is the
    // folder, the server and the recorders. The result is 1 when a package was started or the menu
    // item is in place, otherwise 0.
    int Run(bool silent)
    {
        return CUpdater(Environment(), desktop, window, runner).RunUpgrade(Arguments(silent));
    }

    // Joins the log files in no fixed order. The fixture does not clear them between runs, so
    // lines of earlier runs in the same test can still be found.
    std::string Log() const
    {
        std::string text;
        if (fs::exists(folder / "Log"))
            for (const fs::directory_entry& file : fs::directory_iterator(folder / "Log"))
                text += folder.Read(file.path());
        return text;
    }
    // A missing folder and an empty one both give an empty set; a test that must tell them apart
    // asks for the folder itself.
    std::set<std::string> UpdateFolder() const
    {
        std::set<std::string> names;
        if (fs::exists(folder / "Update"))
            for (const fs::directory_entry& file : fs::directory_iterator(folder / "Update"))
                names.insert(file.path().filename().string());
        return names;
    }
    std::wstring PackagePath(const std::string& name) const
    {
        return platform::FromUtf8((folder / "Update" / name).string());
    }

    testfs::TempFolder folder{"updater"};
    LoopbackHttpServer server;
    // Members are initialised in the order declared, so the key pair has to stand before the
    // public key taken from it.
    TestKeyPair keys = GenerateKeyPair();
    PackageKey publisher = keys.PublicKey();
    FakeDesktop desktop;
    FakeProductWindow window;
    RecordingRunner runner;
};

const std::string kSetup = "#!/bin/sh\necho installing\n";

TEST(UpdateCommandLine, TheOptionsAreEncodedAndGiveTheQuery)
{
    const std::wstring endpoint = L"https://updates.example.net/updatesystem/update.php";
    const std::wstring release = L"2026-12-20 10:00:00";
    const std::wstring id = L"0123456789ABCDEF";
    // Mode 0 is the visible check, mode 2 the silent one, and mode 1 gives no command line at all.
    // In the product name "&" becomes %26, the blank "+" and "é" %C3%A9, so the name cannot break
    // the query apart.
    struct Case {
        int mode;
        std::wstring line;
        std::wstring query;
    } cases[] = {
        {0,
         L"\"/opt/Vantrel/Vantrel\" -Upgrade "
         L"\t\t\t\t\t\"-UpdateUrl=https%3A%2F%2Fupdates.example.net%2Fupdatesystem%"
         L"2Fupdate.php\" \t\t\t\t\t\"-ProductName=A%26B+Caf%C3%A9\" "
         L"\t\t\t\t\t\"-ReleaseTime=2026-12-20+10%3A00%3A00\" "
         L"\t\t\t\t\t\"-MachineID=0123456789ABCDEF\"",
         L"https://updates.example.net/updatesystem/"
         L"update.php?Upgrade&ProductName=A%26B+Caf%C3%A9&ReleaseTime=2026-"
         L"12-20+10%3A00%3A00&MachineID=0123456789ABCDEF"},
        {2,
         L"\"/opt/Vantrel/Vantrel\" -Upgrade \t\t\t\t\t\t\"-UpdateUrl=https%3A%2F%2Fupdates.example.net%"
         L"2Fupdatesystem%2Fupdate.php\" \t\t\t\t\t\t\"-Silent\" \t\t\t\t\t\t\"-CheckUpdate\" \t\t\t\t\t\t\"-"
         L"ProductName=A%26B+Caf%C3%A9\" \t\t\t\t\t\t\"-ReleaseTime=2026-12-20+10%3A00%3A00\" \t\t\t\t\t\t\"-"
         L"MachineID=0123456789ABCDEF\"",
         L"https://updates.example.net/updatesystem/"
         L"update.php?Upgrade&Silent&CheckUpdate&ProductName=A%26B+Caf%C3%"
         L"A9&ReleaseTime=2026-12-20+10%3A00%3A00&MachineID=0123456789ABCDEF"},
        {1, L"", L""},
    };
    for (const Case& c : cases) {
        const std::wstring line =
            FormUpdateCommandLine(c.mode, L"/opt/Vantrel/Vantrel", endpoint, L"A&B Café", release, id);
        EXPECT_EQ(line, c.line) << c.mode;
        if (line.empty())
            continue;
        // Takes the line apart as the started program would. The blanks, tabs and quotes between
        // the arguments must vanish; the address is decoded, while the other values arrive in the
        // query still encoded.
        std::vector<std::wstring> arguments = platform::SplitCommandLine(line);
        ASSERT_EQ(arguments.front(), L"/opt/Vantrel/Vantrel");
        arguments.erase(arguments.begin());
        const UpdateQuery query = BuildUpdateQuery(arguments);
        EXPECT_EQ(query.url, c.query) << c.mode;
        EXPECT_EQ(query.silent, c.mode == 2);
        EXPECT_EQ(query.menuMode, c.mode == 2);
    }
}

TEST(UpdateCommandLine, TheEndpointComesFromTheSettings)
{
    const testfs::TempFolder folder("update_endpoint");
    const std::wstring ini = platform::FromUtf8((folder / "Vantrel.ini").string());
    // A null setting is left out of the file. Without a host there is no endpoint; a slash or "@"
    // in the host, a path without a leading slash, or the scheme "ftp" gives none either.
    struct Case {
        const wchar_t* host;
        const wchar_t* path;
        const wchar_t* scheme;
        std::wstring endpoint;
    } cases[] = {
        {nullptr, nullptr, nullptr, L""},
        {L"updates.example.net", nullptr, nullptr, L"https://updates.example.net/updatesystem/update.php"},
        {L"127.0.0.1:8080", L"/u.php", L"http", L"http://127.0.0.1:8080/u.php"},
        {L"updates.example.net/evil", nullptr, nullptr, L""},
        {L"user@updates.example.net", nullptr, nullptr, L""},
        {L"updates.example.net", L"u.php", nullptr, L""},
        {L"updates.example.net", nullptr, L"ftp", L""},
    };
    for (const Case& c : cases) {
        // Starts from no file, so a setting from the case before cannot leak into this one.
        fs::remove(folder / "Vantrel.ini");
        if (c.host) {
            ASSERT_TRUE(platform::WriteIniString(ini, L"Config", L"UpdateHost", c.host));
        }
        if (c.path) {
            ASSERT_TRUE(platform::WriteIniString(ini, L"Config", L"UpdatePath", c.path));
        }
        if (c.scheme) {
            ASSERT_TRUE(platform::WriteIniString(ini, L"Config", L"UpdateScheme", c.scheme));
        }
        EXPECT_EQ(UpdateEndpoint(ini), c.endpoint) << (c.host ? c.host : L"-");
    }
}

TEST(UpdateAnswer, TheEntryWithIdOneIsReadAndHostileAnswersGiveNone)
{
    Answer answer;
    answer.size = "1234";
    answer.url = "https://h/a/Setup_1.2.sh";
    // A backslash and an n, not a line break: the parser hands them on unchanged, and the offer
    // text turns them into a line break later.
    answer.info = "one\\ntwo";
    const std::optional<UpdateEntry> entry = ParseUpdateAnswer(AnswerXml(answer));
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->update, L"YES");
    EXPECT_EQ(entry->silent, L"NO");
    EXPECT_EQ(entry->productName, L"Vantrel Café");
    EXPECT_EQ(entry->packageSize, L"1234");
    EXPECT_EQ(entry->info, L"one\\ntwo");
    EXPECT_EQ(entry->url, L"https://h/a/Setup_1.2.sh");

    std::string deep;
    std::string deepClosed;
    // Nesting this deep would exhaust the stack of a reader that calls itself for each level; it
    // is tried with and without closing tags.
    for (int i = 0; i < 100000; ++i) {
        deep += "<a>";
        deepClosed += "</a>";
    }
    // The entities would expand to four times "aaaa", 16 letters, if the reader resolved them. One
    // text has an entry but only with id 2, and the one under "Other" has the right id below the
    // wrong root.
    const std::string hostile[] = {
        "<KvUpdate><Config>" + deep + deepClosed + "</Config></KvUpdate>",
        "",
        "not xml",
        "<KvUpdate><Config><Config><id value=\"1\"/>",
        "<KvUpdate><Config><Config><id value=\"2\"/><Update value=\"YES\"/></Config></Config></KvUpdate>",
        "<Other><Config><Config><id value=\"1\"/></Config></Config></Other>",
        "<!DOCTYPE x [<!ENTITY a \"aaaa\"><!ENTITY b \"&a;&a;&a;&a;\">]><KvUpdate>&b;</KvUpdate>",
        deep,
    };
    for (const std::string& text : hostile)
        EXPECT_FALSE(ParseUpdateAnswer(text).has_value()) << text.substr(0, 80);
}

TEST(UpdateAnswer, PackageNamesAndSizes)
{
    // The name is what follows the last slash. Dot names, an empty name, backslashes, a query,
    // blanks and letters outside ASCII are refused rather than repaired.
    struct NameCase {
        const wchar_t* url;
        std::optional<std::string> name;
    } names[] = {
        {L"http://h/a/Setup_1.2.exe", "Setup_1.2.exe"},
        {L"https://h/VantrelSetup-2.0.sh", "VantrelSetup-2.0.sh"},
        {L"http://h/..", std::nullopt},
        {L"http://h/.", std::nullopt},
        {L"http://h/x/", std::nullopt},
        {L"http://h/..\\..\\x.exe", std::nullopt},
        {L"http://h/Setup.exe?x=1", std::nullopt},
        {L"http://h/Set up.exe", std::nullopt},
        {L"http://h/Setüp.exe", std::nullopt},
        {L"", std::nullopt},
    };
    for (const NameCase& c : names)
        EXPECT_EQ(PackageFileName(c.url), c.name) << c.url;
    // Empty text and "0" give the same 0, so callers cannot tell them apart. A minus sign, a
    // trailing letter, a leading blank or a number beyond 64 bits gives no size.
    struct SizeCase {
        const wchar_t* text;
        std::optional<uint64_t> size;
    } sizes[] = {
        {L"", 0},
        {L"0", 0},
        {L"1048576", 1048576},
        {L"-1", std::nullopt},
        {L"12a", std::nullopt},
        {L" 12", std::nullopt},
        {L"99999999999999999999999", std::nullopt},
    };
    for (const SizeCase& c : sizes)
        EXPECT_EQ(ParsePackageSize(c.text), c.size) << c.text;
}

TEST_F(UpdaterTest, TheServerReceivesTheQueryOfTheCommandLine)
{
    Serve({.update = "NO"});
    Run(true);
    // An answer of NO ends the run after the query, so no further request may follow.
    ASSERT_EQ(server.Requests().size(), 1u);
    EXPECT_EQ(server.Requests()[0],
              std::string(kEndpointPath) +
                  "?Upgrade&Silent&CheckUpdate&ProductName=Vantrel&ReleaseTime=2026-12-01+00%"
                  "3A00%3A00&MachineID=0123456789ABCDEF");
}

TEST_F(UpdaterTest, AnswersWithoutAnUpdateShowTheirTextOnlyWhenVisible)
{
    std::string deep;
    for (int i = 0; i < 1000; ++i)
        deep += "<KvUpdate>";
    // The texts differ: NO gives "Already up to date!", an answer without a usable entry "Already
    // update to date!". A 404, an empty or huge body, a redirect to itself and a timeout count as
    // a failed connection.
    struct Case {
        const char* name;
        HttpRoute route;
        const wchar_t* text;
    } cases[] = {
        {"update NO", {200, AnswerXml({.update = "NO"})}, L"Update: Already up to date!"},
        {"no entry", {200, "<KvUpdate><Config/></KvUpdate>"}, L"Update: Already update to date!"},
        {"broken XML", {200, deep}, L"Update: Already update to date!"},
        {"no server answer", {404, "gone"}, L"Update: Network connection failed!"},
        {"empty answer", {200, ""}, L"Update: Network connection failed!"},
        {"huge answer", {200, std::string(3 * 1024 * 1024, '<')}, L"Update: Network connection failed!"},
        {"redirect loop", {302, "", kEndpointPath}, L"Update: Network connection failed!"},
        {"never answers", {.neverAnswer = true}, L"Update: Network connection failed!"},
    };
    for (const Case& c : cases) {
        server.Route(kEndpointPath, c.route);
        for (const bool silent : {true, false}) {
            desktop = FakeDesktop();
            EXPECT_EQ(Run(silent), 0) << c.name;
            EXPECT_EQ(desktop.Shown(), silent ? 0u : 1u) << c.name;
            if (!silent) {
                EXPECT_EQ(desktop.messages, std::vector<std::wstring>{c.text}) << c.name;
            }
        }
    }
    EXPECT_TRUE(runner.starts.empty());
    EXPECT_FALSE(fs::exists(folder / "Update"));
}

TEST_F(UpdaterTest, AnAutomaticUpdateRunsTheSignedPackageAndReusesAPresentOne)
{
    Serve({.silent = "YES", .size = std::to_string(kSetup.size()), .url = Publish("Setup_1.2.sh", kSetup)});
    ASSERT_EQ(Run(true), 1);
    ASSERT_EQ(runner.starts.size(), 1u);
    // An automatic install adds "/VERYSILENT"; a package accepted by the user runs without it.
    EXPECT_EQ(runner.starts[0].arguments,
              (std::vector<std::wstring>{PackagePath("Setup_1.2.sh"), L"/VERYSILENT"}));
    EXPECT_EQ(runner.starts[0].bytes, kSetup);
    EXPECT_EQ(UpdateFolder(), (std::set<std::string>{"Setup_1.2.sh", "Setup_1.2.sh.sig"}));
    EXPECT_EQ(desktop.Shown(), 0u);

    // Present with exactly the size: run again without a second download.
    ASSERT_EQ(Run(true), 1);
    EXPECT_EQ(runner.starts.size(), 2u);
    EXPECT_EQ(server.CountOf("/pkg/Setup_1.2.sh"), 1);
}

TEST_F(UpdaterTest, ASizeMismatchDeletesTheDownloadAndRunsNothing)
{
    const std::string url = Publish("Setup.sh", kSetup);
    // One byte too many and one too few: the package has 26 bytes, and the answer claims 27, then
    // 25. The empty folder shows that no signature file is left either.
    for (const size_t size : {kSetup.size() + 1, kSetup.size() - 1}) {
        Serve({.silent = "YES", .size = std::to_string(size), .url = url});
        EXPECT_EQ(Run(true), 0) << size;
        EXPECT_TRUE(UpdateFolder().empty()) << size;
    }
    EXPECT_NE(Log().find("Download install package failed."), std::string::npos);
    EXPECT_TRUE(runner.starts.empty());
}

TEST_F(UpdaterTest, PackagesThatFailTheCheckAreDeletedAndNeverRun)
{
    const std::string other = "#!/bin/sh\necho other\n";
    // The "A" signature has the length of 64 bytes in Base64, so it is refused for its value and
    // not its form. The older release is properly signed but lies one second before kOldest, so
    // the date alone refuses it.
    struct Case {
        const char* name;
        std::string signature;
        const char* logged;
    } cases[] = {
        {"bad signature", "release=" + kNewer + "\nsignature=" + std::string(86, 'A') + "==\n",
         "does not match"},
        {"another package's signature", SignBytes(keys, other, kNewer), "does not match"},
        {"older release", SignBytes(keys, kSetup, "2026-11-30 23:59:59"), "older than the running program"},
        {"signed by another key", SignBytes(GenerateKeyPair(), kSetup, kNewer), "does not match"},
    };
    for (const Case& c : cases) {
        const std::string url = Publish("Setup.sh", kSetup);
        // Has to come after Publish, which sets the matching signature for the same address.
        server.Route("/pkg/Setup.sh.sig", {200, c.signature});
        Serve({.silent = "YES", .size = std::to_string(kSetup.size()), .url = url});
        EXPECT_EQ(Run(true), 0) << c.name;
        EXPECT_TRUE(UpdateFolder().empty()) << c.name;
        EXPECT_NE(Log().find(c.logged), std::string::npos) << c.name;
    }
    // Without a signature on the server the download counts as failed.
    server.Route("/pkg/Setup.sh.sig", {404, "none"});
    EXPECT_EQ(Run(true), 0);
    EXPECT_TRUE(UpdateFolder().empty());
    EXPECT_TRUE(runner.starts.empty());
}

TEST_F(UpdaterTest, ASecondUpdaterAtOnceSaysSoAndDownloadsNothing)
{
    Serve({.silent = "YES", .size = std::to_string(kSetup.size()), .url = Publish("Setup.sh", kSetup)});
    // The test holds the lock itself, in the folder the updater is given, in place of another
    // updater. It is kept until the end of the test.
    const std::optional<platform::InstanceLock> first =
        platform::InstanceLock::AcquireIn((folder / "lock").string(), kUpdateMutexName);
    ASSERT_TRUE(first);
    EXPECT_EQ(Run(false), 0);
    EXPECT_EQ(desktop.messages,
              std::vector<std::wstring>{
                  L"Update: Another update processing running, please wait for it to finish."});
    EXPECT_EQ(Run(true), 0);
    EXPECT_EQ(desktop.messages.size(), 1u);
    EXPECT_EQ(server.CountOf("/pkg/Setup.sh"), 0);
    EXPECT_TRUE(runner.starts.empty());
}

TEST_F(UpdaterTest, ASilentCheckAddsTheMenuItemToTheRunningMainWindowOnce)
{
    window.exists = true;
    Serve({.size = std::to_string(kSetup.size()),
           .url = Publish("Setup.sh", kSetup),
           .productName = "Vantrel Übersetzt"});
    // With Silent NO, a silent check does not start the package but offers it through the menu.
    // The second run also returns 1, although the item is already there.
    EXPECT_EQ(Run(true), 1);
    EXPECT_EQ(Run(true), 1);
    EXPECT_EQ(window.menu, (std::vector<unsigned>{32784, 32786, kUpdateMenuCommand}));
    EXPECT_EQ(window.texts, std::vector<std::wstring>{L"New version available!"});
    // Looked up by the program's own name, not the translated product name.
    EXPECT_EQ(std::set<std::wstring>(window.classesAsked.begin(), window.classesAsked.end()),
              std::set<std::wstring>{L"Vantrel"});
    // With a size in the answer the package is fetched during the check, and the second run finds
    // it present.
    EXPECT_EQ(server.CountOf("/pkg/Setup.sh"), 1);
    EXPECT_TRUE(runner.starts.empty());
    EXPECT_EQ(desktop.Shown(), 0u);

    // Without a package size the item is added before any download.
    Serve({.url = Publish("Other.sh", kSetup)});
    window.menu = {32784};
    EXPECT_EQ(Run(true), 1);
    EXPECT_EQ(window.menu, (std::vector<unsigned>{32784, kUpdateMenuCommand}));
    EXPECT_EQ(server.CountOf("/pkg/Other.sh"), 0);

    // A main window without a menu bar: nothing is added, nothing runs.
    window.hasMenuBar = false;
    // The window is found but does not take the item, so the result is 0.
    EXPECT_EQ(Run(true), 0);
    EXPECT_NE(Log().find("cannot be added to the menu"), std::string::npos);
    EXPECT_TRUE(runner.starts.empty());
}

TEST_F(UpdaterTest, ASilentCheckWithoutTheMainWindowShowsNothingAndRunsNothing)
{
    // Covers the answer with a package size and the one without, since the two take different
    // paths; both must end quietly.
    for (const std::string& size : {std::to_string(kSetup.size()), std::string()}) {
        Serve({.size = size, .url = Publish("Setup.sh", kSetup)});
        EXPECT_EQ(Run(true), 0);
    }
    EXPECT_EQ(desktop.Shown(), 0u);
    EXPECT_TRUE(runner.starts.empty());
}

TEST_F(UpdaterTest, TheVisibleCheckOffersDownloadsWithProgressAndRunsOnYes)
{
    Serve({.size = std::to_string(kSetup.size()),
           .url = Publish("Setup.sh", kSetup),
           .info = "Faster\\nSafer"});
    // The offer comes before the download, so No costs no transfer. Its text uses the product name
    // from the answer, not the one on the command line, and "\n" in Info becomes a line break.
    desktop.answer = false;
    EXPECT_EQ(Run(false), 0);
    EXPECT_EQ(desktop.offers,
              std::vector<std::wstring>{L"Vantrel Café New version available. Upgrade now?\nFaster\nSafer"});
    EXPECT_EQ(server.CountOf("/pkg/Setup.sh"), 0);

    desktop = FakeDesktop();
    EXPECT_EQ(Run(false), 1);
    EXPECT_EQ(desktop.offers.size(), 1u);
    EXPECT_EQ(desktop.windowsOpened, 1);
    EXPECT_EQ(desktop.captions, (std::vector<std::wstring>{L"Vantrel Café Update", L"Vantrel Café Update"}));
    EXPECT_EQ(desktop.progress.back(), 100);
    ASSERT_EQ(runner.starts.size(), 1u);
    EXPECT_EQ(runner.starts[0].arguments, std::vector<std::wstring>{PackagePath("Setup.sh")});

    // Present now: offered again, run on Yes, not downloaded again.
    desktop = FakeDesktop();
    EXPECT_EQ(Run(false), 1);
    EXPECT_EQ(desktop.offers.size(), 1u);
    EXPECT_EQ(desktop.windowsOpened, 0);
    EXPECT_EQ(runner.starts.size(), 2u);
    EXPECT_EQ(server.CountOf("/pkg/Setup.sh"), 1);
}

TEST_F(UpdaterTest, AutoCheckUpdateZeroLeavesOnlyAutomaticInstalls)
{
    // With 0 even a visible check stays quiet when the answer has Silent NO; with YES the package
    // is still installed.
    ASSERT_TRUE(platform::WriteIniString(Environment().settingsFile, L"Config", L"AutoCheckUpdate", L"0"));
    Serve({.size = std::to_string(kSetup.size()), .url = Publish("Setup.sh", kSetup)});
    EXPECT_EQ(Run(false), 0);
    EXPECT_EQ(desktop.Shown(), 0u);
    EXPECT_EQ(server.CountOf("/pkg/Setup.sh"), 0);
    Serve({.silent = "YES", .size = std::to_string(kSetup.size()), .url = Publish("Setup.sh", kSetup)});
    EXPECT_EQ(Run(false), 1);
    EXPECT_EQ(runner.starts.size(), 1u);
}

TEST_F(UpdaterTest, WithoutASizeOnlyACompleteDownloadRuns)
{
    const std::string url = Publish("Setup.sh", kSetup);
    Serve({.silent = "YES", .url = url});
    // Breaks off after 10 of 26 bytes. The answer gives no size to compare with, so the loss has
    // to show in the transfer itself.
    server.Route("/pkg/Setup.sh", {.body = kSetup, .sendOnly = 10});
    EXPECT_EQ(Run(false), 0);
    EXPECT_TRUE(UpdateFolder().empty());
    EXPECT_TRUE(runner.starts.empty());
    EXPECT_NE(Log().find("Download install package failed."), std::string::npos);

    // The visible form says why.
    Serve({.url = url});
    EXPECT_EQ(Run(false), 0);
    // The desktop was not reset, so a single message also shows that the automatic run before it
    // failed without one.
    EXPECT_EQ(desktop.messages, std::vector<std::wstring>{L"Update: Network connection failed!"});

    // Here neither the answer nor the server states a length, and the download still counts as
    // complete.
    server.Route("/pkg/Setup.sh", {.body = kSetup, .noLength = true});
    Serve({.silent = "YES", .url = url});
    EXPECT_EQ(Run(true), 1);
    ASSERT_EQ(runner.starts.size(), 1u);
    EXPECT_EQ(runner.starts[0].arguments,
              (std::vector<std::wstring>{PackagePath("Setup.sh"), L"/VERYSILENT"}));
}

TEST_F(UpdaterTest, NothingOutsideTheUpdateFolderIsTouched)
{
    // Names with separators are refused before anything is fetched.
    for (const std::string& url :
         {platform::ToUtf8(server.Url("/pkg/..")), platform::ToUtf8(server.Url("/pkg/x/")),
          platform::ToUtf8(server.Url("/pkg/..%2F..%2Fvictim"))}) {
        Serve({.silent = "YES", .size = "10", .url = url});
        EXPECT_EQ(Run(true), 0) << url;
    }
    // Three runs, three requests: the refusal comes before a package or a signature is asked for.
    EXPECT_EQ(server.Requests().size(), 3u) << "only the three queries";
    EXPECT_NE(Log().find("address refused"), std::string::npos);

    // A link planted under the package's name is replaced, never written through.
    folder.Write("victim.txt", "keep");
    fs::create_directories(folder / "Update");
    // One link has the package's final name, the other the ".part" name; writing through either
    // would change victim.txt.
    fs::create_symlink(folder / "victim.txt", folder / "Update" / "Setup.sh");
    fs::create_symlink(folder / "victim.txt", folder / "Update" / "Setup.sh.part");
    Serve({.silent = "YES", .size = std::to_string(kSetup.size()), .url = Publish("Setup.sh", kSetup)});
    EXPECT_EQ(Run(true), 1);
    EXPECT_EQ(folder.Read("victim.txt"), "keep");
    EXPECT_FALSE(fs::is_symlink(folder / "Update" / "Setup.sh"));
    EXPECT_EQ(runner.starts.at(0).bytes, kSetup);
}

} // namespace
