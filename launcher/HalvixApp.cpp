/*
 * Carries the program from its arguments to its exit code: instance lock first, then the user
 * interface, then the main window until it closes.
 */
#include "launcher/HalvixApp.h"

#include <optional>
#include <string>
#include <vector>

#include "framework/Log.h"
#include "launcher/HalvixDlg.h"
#include "launcher/LauncherArguments.h"
#include "launcher/LauncherSettings.h"
#include "platform/InstanceLock.h"
#include "platform/TextCodec.h"
#include "platform/ui/Application.h"
#include "platform/ui/Desktop.h"
#include "platform/ui/Resources.h"

int CHalvixApp::Run(int argc, char** argv)
{
    // The lock lives in this local until Run returns, so it covers the whole life of the window.
    const std::optional<platform::InstanceLock> running = platform::InstanceLock::Acquire(GetExeBaseName());
    if (!running)
        return 0;
    std::vector<std::wstring> arguments;
    for (int i = 1; i < argc; ++i)
        arguments.push_back(platform::FromUtf8(argv[i]));

    ui::Application application(argc, argv);
    ui::UseProgramResources(L"Halvix");
    CHalvixDlg window(ParseLauncherArguments(arguments),
                      ReadLauncherSettings(GetLocalSettingsFile(), GetExeFolder()),
                      [](const std::wstring& address) { return ui::OpenWithDesktop(address); });
    application.SetMainWindow(&window);
    // Just a negative dialog result counts as failure and gives exit code 1.
    return window.DoModal() < 0 ? 1 : 0;
}
