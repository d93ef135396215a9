// The server program: the billing service (the service mode) and its one-shot service commands.
// The cashier console (the desktop mode) comes later.
#include <cstdio>
#include <string>
#include <vector>

#include "billing/ServiceHooks.h"
#include "framework/FolderModes.h"
#include "framework/Log.h"
#include "framework/NTService.h"
#include "framework/ServiceControl.h"
#include "framework/WinAppBasic.h"
#include "platform/ServiceManager.h"
#include "platform/TextCodec.h"

namespace {

class CVantrelApp final : public CWinAppBasic {
protected:
    bool PreInitInstance() override
    {
        if (!IsCommandLineOption(CommandLine(), L"-install"))
            return true;
        SetExitCode(Install() ? 0 : 1);
        return false;
    }

    bool InitDesktop() override
    {
        if (!CommandLine().empty())
            std::fprintf(stderr, "Unknown option \"%s\"; \"Vantrel /?\" lists the options.\n",
                         platform::ToUtf8(CommandLine()).c_str());
        else
            std::fputs("The cashier console is not available yet; \"Vantrel -service\" runs the billing service.\n",
                       stderr);
        SetExitCode(CommandLine().empty() ? 1 : 2);
        return false;
    }

private:
    static bool Install()
    {
        if (!platform::CurrentServiceManager().get()->Available()) {
            std::fputs("Installing the service needs systemd, which does not run here; run the billing service in the "
                       "foreground with \"Vantrel -service\" instead.\n",
                       stderr);
            return false;
        }
        if (!CreateProgramGroup())
            std::fprintf(stderr, "The group %s could not be created; the desktop programs cannot share the data.\n",
                         kProgramGroup);
        if (const std::wstring problem = ApplyFolderModes(GetExeFolder()); !problem.empty())
            std::fprintf(stderr, "The folder modes could not be set: %s\n", platform::ToUtf8(problem).c_str());
        const bool installed = g_ntService.InstallAndStart();
        std::fprintf(installed ? stdout : stderr, "%s\n",
                     installed ? "The service is installed and runs." : "The service could not be installed.");
        return installed;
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
