// The server program: its service mode and its one-shot service commands. The cashier console
// (the desktop mode) comes later.
#include <cstdio>
#include <string>
#include <vector>

#include "framework/Log.h"
#include "framework/NTService.h"
#include "framework/ServiceControl.h"
#include "framework/WinAppBasic.h"
#include "platform/TextCodec.h"

namespace {

// The control requests of the server program's windows.
long HandleControlRequest(ControlRequest& request)
{
    switch (request.info.message) {
    case CMD_SERVICES_START:
        WriteLog(L"Receive CMD_SERVICES_START");
        (void)g_serviceControl.PostServicesState(GetTickCount());
        return g_serviceControl.StartServices();
    case CMD_SERVICES_STOP:
        WriteLog(L"Receive CMD_SERVICES_STOP");
        return StopServices(g_serviceControl) ? 1 : 0;
    case CMD_SERVICES_STATE:
        return 0; // no billing service in this build
    default:
        return 1;
    }
}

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

    g_serviceControl.SetHooks({
        [] {
            WriteLog(L"The billing service is not part of this build: the service runs the control channel only");
            return 1;
        },
        [] { return true; },
        HandleControlRequest,
    });
    CVantrelApp app;
    app.InitInstance(arguments);
    return app.ExitCode();
}
