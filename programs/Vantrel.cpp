// The server program: the billing service (the service mode) and its one-shot service commands.
// The cashier console (the desktop mode) comes later.
#include <cstdio>
#include <string>
#include <vector>

#include "billing/ServiceHooks.h"
#include "framework/NTService.h"
#include "framework/ServiceControl.h"
#include "framework/WinAppBasic.h"
#include "platform/TextCodec.h"

namespace {

class CVantrelApp final : public CWinAppBasic {
protected:
    bool PreInitInstance() override
    {
        if (!IsCommandLineOption(CommandLine(), L"-install"))
            return true;
        const bool installed = g_ntService.InstallAndStart();
        std::fprintf(installed ? stdout : stderr, "%s\n",
                     installed ? "The service is installed and runs." : "The service could not be installed.");
        SetExitCode(installed ? 0 : 1);
        return false;
    }

    bool InitDesktop() override
    {
        std::fputs("The cashier console is not available yet; \"Vantrel -service\" runs the billing service.\n",
                   stderr);
        SetExitCode(1);
        return false;
    }
};

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::wstring> arguments;
    for (int i = 1; i < argc; ++i)
        arguments.push_back(platform::FromUtf8(argv[i]));

    CServiceServer billingService;
    g_serviceControl.SetHooks(BillingServiceHooks({billingService, g_serviceControl}));
    CVantrelApp app;
    app.InitInstance(arguments);
    return app.ExitCode();
}
