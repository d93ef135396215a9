// The café PC's program as built, except that pushed setups are checked with the test's key (the
// PEM file VANTREL_TEST_PACKAGE_KEY names), whose private half the test signs with, and that,
// with VANTREL_TEST_POWER_RECORD, its power and session actions are only written to that file,
// for the desktop session "c7" that every process runs in.
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>

#include "client/ClientProgram.h"
#include "client/main/ClientDesktop.h"
#include "framework/PackageSignature.h"
#include "platform/InteractiveUser.h"
#include "platform/PowerActions.h"

namespace {

class RecordedPowerActions final : public platform::PowerActions {
public:
    explicit RecordedPowerActions(std::string file) : file_(std::move(file)) {}
    bool PowerOff() override { return Record("power off"); }
    bool Reboot() override { return Record("reboot"); }
    bool Suspend() override { return Record("suspend"); }
    bool TerminateSession(const std::string& sessionId) override
    {
        return Record("terminate-session " + sessionId);
    }

private:
    bool Record(const std::string& line) const
    {
        std::ofstream(file_, std::ios::app) << line << "\n";
        return true;
    }

    std::string file_;
};

} // namespace

int main(int argc, char** argv)
{
    std::optional<PackageKey> key;
    if (const char* file = std::getenv("VANTREL_TEST_PACKAGE_KEY")) {
        std::ostringstream text;
        text << std::ifstream(file).rdbuf();
        key = PackageKey::FromPem(text.str());
        if (!key)
            return 90;
    }
    if (const char* file = std::getenv("VANTREL_TEST_POWER_RECORD")) {
        (void)platform::CurrentPowerActions().replace(std::make_shared<RecordedPowerActions>(file));
        (void)platform::InteractiveSessionSource().replace(std::make_shared<platform::FixedSession>(
            platform::InteractiveSession{"c7", ::getuid(), L"cafe", ::getpid(), ""}));
    }
    client::CClientDesktop desktop(argc, argv);
    ClientProgramParts parts = desktop.Parts();
    parts.key = key ? &*key : nullptr;
    return RunClientProgram(argc, argv, parts);
}
