#include "billing/ServiceHooks.h"

#include <thread>

#include "framework/ControlMessage.h"
#include "framework/Log.h"
#include "framework/WorkerPool.h"
#include "platform/IniFile.h"
#include "records/Backup.h"
#include "records/CppSQLite3DB.h"

namespace {

constexpr size_t kMaxBindAddress = 1000;
constexpr std::chrono::milliseconds kDrainPoll{10};

} // namespace

int StartClientCommunicationService(const BillingServiceContext& context)
{
    // A start while the service runs must not open the database again under its requests.
    if (!g_localDB.IsOpen() && g_localDB.InitDatabase(true) == 0)
        return 0;
    const std::wstring bindAddress =
        platform::ReadIniString(GetLocalSettingsFile(), L"Config", L"ServerBindIP", L"0.0.0.0").substr(0, kMaxBindAddress);
    WriteLog(L"Start Client Communication Service");
    if (!context.server.IsRunning() && context.server.Start(bindAddress) != 1)
        context.control.ReportPortConflict(context.port, L"Client Communication Service Startup Error");
    return 1;
}

bool StopClientCommunicationService(const BillingServiceContext& context)
{
    if (context.server.IsRunning())
        context.server.Stop();
    const auto deadline = std::chrono::steady_clock::now() + kRequestDrainWait;
    while (CountServiceTasks(&context.server, false) > 0) {
        if (std::chrono::steady_clock::now() >= deadline) {
            WriteLog(L"*** ERROR *** Billing service requests still running; the database is left open");
            return false;
        }
        std::this_thread::sleep_for(kDrainPoll);
    }
    if (g_localDB.IsOpen()) {
        if (!g_localDB.Checkpoint())
            WriteLog(L"*** ERROR *** The database log was not emptied at the stop; it is kept beside the file");
        (void)AutoBackupDatabase();
        g_localDB.Close();
    }
    return true;
}

long HandleControlRequest(const BillingServiceContext& context, ControlRequest& request)
{
    switch (request.info.message) {
    case CMD_SERVICES_START:
        WriteLog(L"Receive CMD_SERVICES_START");
        (void)context.control.PostServicesState(GetTickCount());
        return StartClientCommunicationService(context);
    case CMD_SERVICES_STOP:
        WriteLog(L"Receive CMD_SERVICES_STOP");
        return StopServices(context.control) ? 1 : 0;
    case CMD_SERVICES_STATE:
        return context.server.IsRunning() ? 1 : 0;
    default:
        return 1;
    }
}

ServiceControlHooks BillingServiceHooks(const BillingServiceContext& context)
{
    return {
        [context] { return StartClientCommunicationService(context); },
        [context] { return StopClientCommunicationService(context); },
        [context](ControlRequest& request) { return HandleControlRequest(context, request); },
    };
}
