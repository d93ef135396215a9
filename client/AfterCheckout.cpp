#include "client/AfterCheckout.h"

#include <unistd.h>

#include "client/CloseUserPrograms.h"
#include "framework/Log.h"
#include "platform/InteractiveUser.h"
#include "platform/PowerActions.h"
#include "platform/x11/DesktopWindows.h"

namespace {

void CloseSessionPrograms()
{
    const std::optional<platform::InteractiveSession> session =
        platform::InteractiveSessionSource().get()->ActiveSession();
    // Without a logind session the programs on this display are this program's user's.
    const uid_t user = session ? session->uid : ::getuid();
    std::vector<pid_t> spared;
    if (session) {
        spared.push_back(session->leader);
    }
    (void)CloseUserPrograms(*platform::CurrentDesktopWindows().get(), user, spared);
}

} // namespace

void RunAfterCheckoutAction(int action)
{
    const std::shared_ptr<platform::PowerActions> power = platform::CurrentPowerActions().get();
    bool done = true;
    switch (action) {
    case kAfterCheckoutLogOff:
        if (const auto session = platform::InteractiveSessionSource().get()->ActiveSession()) {
            done = power->TerminateSession(session->id);
        } else {
            done = false;
        }
        break;
    case kAfterCheckoutReboot:
        done = power->Reboot();
        break;
    case kAfterCheckoutShutdown:
        done = power->PowerOff();
        break;
    case kAfterCheckoutClosePrograms:
        CloseSessionPrograms();
        break;
    default:
        break;
    }
    if (!done) {
        WriteLog(L"The action %d after the checkout was not carried out.", action);
    }
}
