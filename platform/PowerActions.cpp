/*
 * Turns power and session requests into systemctl and loginctl commands, each started through
 * StartProgram and waited for. A request counts as accepted only when the command started and
 * ended with exit code 0.
 */
#include "platform/PowerActions.h"

#include "platform/InteractiveUser.h"
#include "platform/LastError.h"
#include "platform/Process.h"
#include "platform/TextCodec.h"

#include <cerrno>

namespace platform {
namespace {

bool RunToSuccess(const std::vector<std::wstring>& arguments)
{
    const StartResult result = StartProgram(arguments, StartOptions{L"", true});
    return result.started && result.exitCode == 0;
}

} // namespace

bool SystemPowerActions::PowerOff() { return RunToSuccess({L"systemctl", L"poweroff", L"-i"}); }

bool SystemPowerActions::Reboot() { return RunToSuccess({L"systemctl", L"reboot", L"-i"}); }

bool SystemPowerActions::Suspend() { return RunToSuccess({L"systemctl", L"suspend"}); }

bool SystemPowerActions::TerminateSession(const std::string& sessionId)
{
    // The id becomes an argument of loginctl, so an invalid one fails with EINVAL before any
    // program is started.
    if (!IsValidSessionId(sessionId)) {
        SetLastError(EINVAL);
        return false;
    }
    return RunToSuccess({L"loginctl", L"terminate-session", FromUtf8(sessionId)});
}

// The instance is built on the first call and shared by later callers.
CurrentInstance<PowerActions>& CurrentPowerActions()
{
    static CurrentInstance<PowerActions> instance(std::make_shared<SystemPowerActions>());
    return instance;
}

} // namespace platform
