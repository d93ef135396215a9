// The café PC's program: the service part ("-service", root) and its one-shot commands, and,
// with the window layer, the desktop part (the lock screen and the session panel).
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "billing/SystemPcControl.h"
#include "client/AfterCheckout.h"
#include "client/ClientApp.h"
#include "client/ControlChannelWindow.h"
#include "client/ServiceClient.h"
#include "framework/Log.h"
#include "framework/ServiceControl.h"
#include "platform/TextCodec.h"
#if VANTREL_CLIENT_WINDOWS
#include "client/main/ClientDesktop.h"
#endif

int main(int argc, char** argv)
{
    std::vector<std::wstring> arguments;
    for (int i = 1; i < argc; ++i) {
        arguments.push_back(platform::FromUtf8(argv[i]));
    }

    ControlChannelWindow windows(g_serviceControl);
    SystemPcControl pc({.remoteView = nullptr,
                        .notifier = {},
                        .wait = [](std::chrono::milliseconds pause) { std::this_thread::sleep_for(pause); },
                        .afterCheckout = RunAfterCheckoutAction});
    g_serviceClient.SetPcControl(&pc);
    g_serviceClient.SetMainWindow(&windows);
    g_serviceControl.SetHooks(ClientServiceHooks({g_serviceClient, pc, GetLocalSettingsFile()}));
    ClientAppOptions options;
#if VANTREL_CLIENT_WINDOWS
    client::CClientDesktop desktop(argc, argv);
    options.desktop = [&desktop](const std::wstring& commandLine) { return desktop.Start(commandLine); };
#endif
    CVantrelClientApp app(std::move(options));
    int code = 0;
    if (app.InitInstance(arguments)) {
#if VANTREL_CLIENT_WINDOWS
        code = desktop.Run();
#endif
    } else {
        code = app.ExitCode();
    }
    // The link uses the parts above: it ends before they go.
    g_serviceClient.Stop();
    return code;
}
