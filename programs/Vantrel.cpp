// The server program: the billing service (the service mode) and its one-shot commands, and,
// with the window layer, the cashier console (the desktop mode).
#include <string>
#include <vector>

#include "billing/ServiceHooks.h"
#include "framework/ServiceControl.h"
#include "platform/TextCodec.h"
#if VANTREL_CONSOLE_WINDOWS
#include "console/main/VantrelDesktopApp.h"
#else
#include "console/app/VantrelApp.h"
#endif

int main(int argc, char** argv)
{
    std::vector<std::wstring> arguments;
    for (int i = 1; i < argc; ++i)
        arguments.push_back(platform::FromUtf8(argv[i]));

    CServiceServer billingService;
    g_serviceControl.SetHooks(BillingServiceHooks({billingService, g_serviceControl}));
#if VANTREL_CONSOLE_WINDOWS
    CVantrelDesktopApp app(argc, argv);
#else
    CVantrelApp app;
#endif
    return app.Run(arguments);
}
