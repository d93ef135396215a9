#include "cafe/LoadService.h"

#include "billing/ServerDiscovery.h"
#include "platform/PortOwner.h"
#include "platform/ProgramPath.h"
#include "platform/TextCodec.h"
#include "records/RecordsSettings.h"

bool LoadService::Start()
{
    if (!m_service.service.Start())
        return false;
    m_pid = platform::FindPortOwner(kBillingPort, platform::PortProtocol::Tcp);
    return m_pid > 0;
}

std::string LoadService::AdminPassword() const
{
    platform::OverrideExecutablePath(platform::FromUtf8(m_service.folder.Program()));
    const std::wstring password = LoadRecordsSettings().defaultAdminPassword;
    platform::OverrideExecutablePath(L"");
    return platform::ToUtf8(password);
}
