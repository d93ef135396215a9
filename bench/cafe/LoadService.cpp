/*
 * Runs the service from its own program folder, finds its process id as the owner of the billing
 * port, and reads the administrator password from the settings beside that program.
 */
#include "cafe/LoadService.h"

#include "billing/ServerDiscovery.h"
#include "platform/PortOwner.h"
#include "platform/ProgramPath.h"
#include "platform/TextCodec.h"
#include "records/RecordsSettings.h"

LoadService::LoadService(const std::string& program) : service_("/dev/shm", program.empty() ? VANTREL_EXE : program) {}

bool LoadService::Start()
{
    if (!service_.service.Start())
        return false;
    pid_ = platform::FindPortOwner(kBillingPort, platform::PortProtocol::Tcp);
    return pid_ > 0;
}

std::string LoadService::AdminPassword() const
{
    // The override holds just for the settings load.
    platform::OverrideExecutablePath(platform::FromUtf8(service_.folder.Program()));
    const std::wstring password = LoadRecordsSettings().defaultAdminPassword;
    platform::OverrideExecutablePath(L"");
    return platform::ToUtf8(password);
}
