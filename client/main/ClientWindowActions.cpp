/*
 * Binds the main window's outside effects to the running system, mostly by handing this program's
 * own path or folder to shared helpers. The class is reached through the factory at the end, which
 * passes ownership to the caller as the plain interface.
 */
#include "client/main/ClientWindowActions.h"

#include "client/ClientInstall.h"
#include "client/DriveCopy.h"
#include "framework/Log.h"
#include "framework/WinAppBasic.h"
#include "platform/Drives.h"
#include "platform/Process.h"
#include "platform/ProgramPath.h"
#include "platform/TextCodec.h"
#include "platform/ui/Application.h"

namespace client {

namespace {

class SystemActions final : public ClientWindowActions {
public:
    bool ShowNotification(const std::wstring& text) override
    {
        // True means that the process was started, not that its text was shown: it gives way to a
        // pop-up that is already open.
        return platform::StartProgram({platform::ExecutablePath(), L"-notification", text}).started;
    }
    bool WriteAutostartEntry() override
    {
        const std::string entry = ::AutostartEntryPath();
        // An empty path counts as a failure and nothing is written.
        return !entry.empty() && ::WriteAutostartEntry(entry, platform::ExecutablePath());
    }
    void DeleteCopiesOnOtherDrives() override
    {
        ::DeleteCopiesOnOtherDrives(platform::CurrentDriveProvider().get()->Drives(),
                                    platform::ToUtf8(GetExeFolder()));
    }
    void EndProgram() override { ui::PostQuitMessage(0); }
};

} // namespace

std::unique_ptr<ClientWindowActions> SystemClientWindowActions()
{
    return std::make_unique<SystemActions>();
}

} // namespace client
