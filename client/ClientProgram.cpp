#include "client/ClientProgram.h"

#include <chrono>
#include <thread>
#include <vector>

#include "billing/SystemPcControl.h"
#include "client/AfterCheckout.h"
#include "client/ClientApp.h"
#include "client/ControlChannelWindow.h"
#include "client/ControlRequestHandler.h"
#include "client/DesktopPartGuard.h"
#include "client/ServiceClient.h"
#include "framework/Log.h"
#include "framework/ServiceControl.h"
#include "platform/TextCodec.h"

int RunClientProgram(int argc, char** argv, const ClientProgramParts& parts)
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
    const std::wstring settingsFile = GetLocalSettingsFile();
    DesktopPartGuard guard([&](const LostDesktopPart& lost) {
        EndLostDesktopPart({g_serviceClient, &pc, settingsFile}, lost);
    });
    g_serviceClient.SetPcControl(&pc);
    g_serviceClient.SetMainWindow(&windows);
    g_serviceClient.SetPackageCheck(parts.key, nullptr);
    g_serviceClient.SetDesktopPartGuard(&guard);
    g_serviceControl.SetHooks(ClientServiceHooks({g_serviceClient, pc, settingsFile, guard}));
    ClientAppOptions options;
    options.key = parts.key;
    options.desktop = parts.startDesktop;
    CVantrelClientApp app(std::move(options));
    const int code = app.InitInstance(arguments) && parts.runDesktop ? parts.runDesktop() : app.ExitCode();
    // The link uses the parts above: it ends before they go.
    g_serviceClient.Stop();
    return code;
}
