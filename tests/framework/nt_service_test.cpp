/*
 * Exercises installing, starting and removing a service against a recording manager, so the
 * outcome is an ordered list of calls and the machine's own services stay untouched. The fixture
 * puts the recorder in the place of the current service manager, CNTService and StartNtService
 * reach it there, and the tests read back its calls and unit text. A real file on disk stands in
 * for the program, because an install looks at the executable itself. The unit file text and the
 * systemd manager's argument checks are tested directly, without the recorder.
 */
#include "framework/NTService.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include "platform/CurrentInstance.h"
#include "platform/ProgramPath.h"
#include "platform/ServiceManager.h"
#include "platform/TextCodec.h"

namespace {

using platform::RecordingServiceManager;
using platform::ServiceState;
using Calls = std::vector<std::wstring>;

// An executable in a fresh folder whose path has a blank; the program takes it for its own.
class ServiceExecutable {
public:
    ServiceExecutable()
    {
        char folder[] = "/tmp/nt_service_test.XXXXXX";
        if (::mkdtemp(folder) == nullptr)
            return;
        folder_ = folder;
        path_ = folder_ + "/My App/Vantrel";
        ::mkdir((folder_ + "/My App").c_str(), 0755);
        std::ofstream(path_) << "#";
        ::chmod(path_.c_str(), 0755);
        // Install takes no path, so this override is how the test file becomes the executable that
        // gets installed.
        platform::OverrideExecutablePath(platform::FromUtf8(path_));
    }
    ~ServiceExecutable()
    {
        // The override belongs to the process, not to this object, so it has to be undone here.
        // The file is then removed before its folders, since rmdir takes an empty folder only.
        platform::OverrideExecutablePath(L"");
        ::unlink(path_.c_str());
        ::rmdir((folder_ + "/My App").c_str());
        ::rmdir(folder_.c_str());
    }
    std::wstring Path() const { return platform::FromUtf8(path_); }
    void MakeWritableByAll() const { ::chmod(path_.c_str(), 0777); }

private:
    std::string folder_;
    std::string path_;
};

class NtServiceTest : public ::testing::Test {
protected:
    std::shared_ptr<RecordingServiceManager> Manager(RecordingServiceManager::Options options = {})
    {
        manager_ = std::make_shared<RecordingServiceManager>(options);
        // A test may call this several times: emplace destroys the earlier replacement before it
        // builds the next one.
        replacement_.emplace(platform::CurrentServiceManager(), manager_);
        return manager_;
    }

    std::shared_ptr<RecordingServiceManager> manager_;
    // Declared after manager_, so it is destroyed first and the replacement ends while the fixture
    // still holds the recorder.
    std::optional<platform::ScopedReplacement<platform::ServiceManager>> replacement_;
};

TEST(UnitFile, QuotesTheExecutableAsOneArgument)
{
    const std::string text = platform::UnitFileText(L"Vantrel", L"/opt/My App/Vantrel");
    // The line breaks at both ends of the pattern make it match a whole line, so a further
    // argument after -service would fail the test.
    EXPECT_NE(text.find("\nExecStart=\"/opt/My App/Vantrel\" -service\n"), std::string::npos);
    EXPECT_NE(text.find("\nWantedBy=multi-user.target\n"), std::string::npos);
    EXPECT_NE(text.find("\nTimeoutStopSec="), std::string::npos);
    // Quotes, backslashes, specifiers and variables cannot change the command.
    EXPECT_NE(platform::UnitFileText(L"V", L"/opt/a\"b\\c%d$e/V").find("ExecStart=\"/opt/a\\\"b\\\\c%%d$$e/V\" -service"),
              std::string::npos);
}

TEST(UnitFile, TellsItsReadinessAndIsHardenedAroundTheProgramFolder)
{
    struct Case {
        const wchar_t* executable;
        bool protectHome; // a folder under /home must stay visible to the service
    };
    for (const Case& c : {Case{L"/opt/vantrel/Vantrel", true}, Case{L"/home/anna/.local/share/vantrel/Vantrel", false}}) {
        const std::string text = platform::UnitFileText(L"Vantrel", c.executable);
        SCOPED_TRACE(text);
        for (const char* line : {"\nType=notify\n", "\nNoNewPrivileges=yes\n", "\nPrivateTmp=yes\n",
                                 "\nProtectSystem=full\n", "\nLimitNOFILE=65536\n", "\nDescription=Vantrel service "})
            EXPECT_NE(text.find(line), std::string::npos) << line;
        // Compares presence with the expected flag, so the line must be there for /opt and must be
        // missing for /home.
        EXPECT_EQ(text.find("\nProtectHome=yes\n") != std::string::npos, c.protectHome);
        EXPECT_NE(text.find("\nExecStart=\"" + platform::ToUtf8(c.executable) + "\" -service\n"), std::string::npos);
    }
}

TEST(UnitFile, NamesAreUnitNames)
{
    EXPECT_TRUE(platform::IsValidUnitName(L"Vantrel"));
    EXPECT_TRUE(platform::IsValidUnitName(L"Vantrel_Client-2.x"));
    // A unit name becomes a file name, so separators and parent folders are refused, as are
    // blanks, line breaks and semicolons.
    for (const wchar_t* name : {L"", L"../x", L"a b", L"a/b", L"a\nb", L"Vantrel;rm"})
        EXPECT_FALSE(platform::IsValidUnitName(name)) << platform::ToUtf8(name);
}

TEST_F(NtServiceTest, InstallReplacesARunningServiceInOrder)
{
    // The test file belongs to whoever runs the test, so the ownership rule can be met by root
    // alone.
    if (::geteuid() != 0)
        GTEST_SKIP() << "a service executable must belong to root";
    const ServiceExecutable executable;
    const auto manager = Manager();
    manager->SetState(ServiceState::Running);
    CNTService service(L"Vantrel");
    ASSERT_TRUE(service.Install());
    // The first query finds the service running, so it is stopped; the second query follows the
    // stop, and then the old unit is removed before the new one is written.
    EXPECT_EQ(manager->Calls(), (Calls{L"query Vantrel", L"stop Vantrel", L"query Vantrel", L"uninstall Vantrel",
                                       L"install Vantrel " + executable.Path()}));
    EXPECT_EQ(manager->UnitText(), platform::UnitFileText(L"Vantrel", executable.Path()));

    EXPECT_TRUE(service.Uninstall());
    EXPECT_TRUE(manager->UnitText().empty());
    EXPECT_TRUE(service.Uninstall()); // nothing left to remove
    // The last call is still a query, so the second Uninstall succeeded without asking for a
    // removal.
    EXPECT_EQ(manager->Calls().back(), L"query Vantrel");
}

TEST_F(NtServiceTest, InstallRefusesAnExecutableOthersCanReplace)
{
    const ServiceExecutable executable;
    // Needs no root: with mode 0777 the refusal is expected whoever owns the file.
    executable.MakeWritableByAll();
    const auto manager = Manager();
    EXPECT_FALSE(CNTService(L"Vantrel").Install());
    // The executable is judged before the manager is asked anything, so a refused install leaves
    // an installed service as it was.
    EXPECT_TRUE(manager->Calls().empty());
    std::wstring reason;
    EXPECT_FALSE(IsSafeServiceExecutable(executable.Path(), &reason));
    EXPECT_NE(reason.find(L"Vantrel"), std::wstring::npos);
    EXPECT_FALSE(IsSafeServiceExecutable(L"relative/Vantrel"));
}

TEST_F(NtServiceTest, StartWaitsWhileStarting)
{
    const auto manager = Manager({2, false});
    manager->SetState(ServiceState::Stopped);
    // The zero duration does not cut the wait short: with 2 in the options, three queries still
    // follow the start, the last of which ends the wait.
    EXPECT_TRUE(StartNtService(L"Vantrel", std::chrono::milliseconds(0)));
    EXPECT_EQ(manager->Calls(), (Calls{L"query Vantrel", L"start Vantrel", L"query Vantrel", L"query Vantrel",
                                       L"query Vantrel"}));
}

TEST_F(NtServiceTest, StartFailsForAMissingOrFailingService)
{
    // No state is set on this recorder, so the service does not exist for it and the start must
    // end after one query.
    const auto missing = Manager();
    EXPECT_FALSE(StartNtService(L"Vantrel", std::chrono::milliseconds(0)));
    EXPECT_EQ(missing->Calls(), (Calls{L"query Vantrel"})); // nothing started

    const auto failing = Manager({1, true});
    failing->SetState(ServiceState::Stopped);
    EXPECT_FALSE(StartNtService(L"Vantrel", std::chrono::milliseconds(0)));
    // A start that never ends is given up after the polls.
    const auto hanging = Manager({1000, false});
    hanging->SetState(ServiceState::Stopped);
    EXPECT_FALSE(StartNtService(L"Vantrel", std::chrono::milliseconds(0), 5));
    // The 2 counts the query before the start and the start itself. The 6 is one query after the
    // start plus the five polls allowed by the last argument.
    EXPECT_EQ(hanging->Calls().size(), 2u + 6u);
}

TEST(SystemdServiceManager, UninstallOfAMissingUnitTouchesNothing)
{
    char folder[] = "/tmp/nt_service_units.XXXXXX";
    ASSERT_NE(::mkdtemp(folder), nullptr);
    platform::SystemdServiceManager manager(folder);
    // A unit that is not there counts as removed, so repeating an uninstall is no error.
    EXPECT_TRUE(manager.Uninstall(L"Vantrel"));
    EXPECT_FALSE(manager.Uninstall(L"../Vantrel"));
    EXPECT_FALSE(manager.Install(L"Vantrel", L"relative/Vantrel"));
    // A line break in the path would end the ExecStart line early and turn the rest into a line of
    // its own.
    EXPECT_FALSE(manager.Install(L"Vantrel", L"/opt/a\nb"));
    ::rmdir(folder);
}

} // namespace
