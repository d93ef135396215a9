/*
 * Starts and stops the database and the billing service as one unit and answers the control
 * channel's commands for them. A start opens the database before the listener and a stop ends the
 * requests before it closes the database, so that requests find it open. When a start fails, its
 * cause becomes one text for ReportBillingStopped, and the process goes on. The hooks at the end
 * copy the context, which copies its references and not the objects, so the server and the control
 * object must outlive the hooks.
 */
#include "billing/ServiceHooks.h"

#include <algorithm>
#include <cerrno>
#include <thread>

#include "framework/ControlMessage.h"
#include "framework/Log.h"
#include "framework/WorkerPool.h"
#include "framework/NetworkHelpers.h"
#include "platform/Format.h"
#include "platform/IniFile.h"
#include "platform/LastError.h"
#include "platform/ProcessList.h"
#include "platform/ServiceNotify.h"
#include "platform/Socket.h"
#include "platform/TextCodec.h"
#include "records/Backup.h"
#include "records/CppSQLite3DB.h"

namespace {

constexpr size_t kMaxBindAddress = 1000;
constexpr std::chrono::milliseconds kDrainPoll{10};

// The service keeps running on its control port: the console shows the state and can start
// billing again. The reason goes to the log, the terminal and the service manager.
void ReportBillingStopped(const std::wstring& reason)
{
    WriteLog(L"*** ERROR *** Billing stopped: %s", reason);
    std::string status = platform::ToUtf8(reason);
    // The service manager reads one assignment per line, so a line break inside the reason would
    // cut the status short and make the rest look like another assignment.
    std::replace_if(status.begin(), status.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
    (void)platform::NotifyServiceManager("READY=1\nSTATUS=Billing stopped: " + status);
}


// Why the listener of the address could not start, with what to do about it.
std::wstring ListenFailure(const BillingServiceContext& context, const std::wstring& bindAddress, uint32_t error)
{
    const auto port = static_cast<uint16_t>(context.port);
    std::wstring owner;
    uint32_t pid = 0;
    (void)GetPortOwner(port, &owner, &pid);
    // pid stays 0 when GetPortOwner names no holder. Only then is the UDP side asked, and a holder
    // found there is named in the returned text but not passed to ReportPortConflict.
    if (pid != 0)
        context.control.ReportPortConflict(context.port, L"Client Communication Service Startup Error");
    else if ((pid = GetPortOwnerPid(port, false)) != 0)
        owner = L"UDP: " + platform::ProcessExePath(static_cast<pid_t>(pid));
    // A held port is judged before the error code, because the server's Start gives up on a held
    // port without trying to listen, and the code may then belong to some earlier call.
    if (pid != 0)
        return platform::Format(L"port %d is in use by %s[PID %ld]; stop that program, then run \"%s -start\"",
                                context.port, owner, static_cast<long>(pid), GetExeBaseName());
    const std::wstring setting = platform::Format(L"ServerBindIP=%s in %s", bindAddress, GetLocalSettingsFile());
    if (!platform::ParseIpv4(platform::ToUtf8(bindAddress), static_cast<uint16_t>(context.port)))
        return setting + L" is not an IPv4 address; set an address of this machine, or 0.0.0.0 for all of them";
    // Binding gives this code for a well-formed address that no interface here has.
    if (error == EADDRNOTAVAIL)
        return setting + L" is not an address of this machine; set one of its addresses, or 0.0.0.0 for all of them";
    return platform::Format(L"cannot listen on %s port %d: %s", bindAddress, context.port, platform::ErrorTextLine(error));
}

void ReportSettingsProblems()
{
    const std::wstring file = GetLocalSettingsFile();
    if (const std::wstring problem = platform::IniFileProblem(file); !problem.empty())
        WriteLog(L"*** WARNING *** %s %s; what cannot be read there takes its default", file, problem);
}

} // namespace

void AnnounceBillingService(const BillingServiceContext& context)
{
    ReportSettingsProblems();
    WriteLogAndStderr(L"Database %s/Data/Vantrel.db; billing on TCP and UDP port %d", GetExeFolder(), context.port);
}

int StartClientCommunicationService(const BillingServiceContext& context)
{
    // A start while the service runs must not open the database again under its requests.
    std::wstring failure;
    // A failed open returns before the listener is tried, so 0 stands for the database alone.
    if (!g_localDB.IsOpen() && g_localDB.InitDatabase(true, &failure) == 0) {
        ReportBillingStopped(failure);
        return 0;
    }
    const std::wstring bindAddress =
        platform::ReadIniString(GetLocalSettingsFile(), L"Config", L"ServerBindIP", L"0.0.0.0").substr(0, kMaxBindAddress);
    WriteLog(L"Start Client Communication Service");
    // After a listener failure the database stays open, so the next start skips the open and tries
    // only the listener again.
    if (!context.server.IsRunning() && context.server.Start(bindAddress) != 1) {
        ReportBillingStopped(ListenFailure(context, bindAddress, platform::GetLastError()));
        return 1;
    }
    (void)platform::NotifyServiceManager(
        platform::ToUtf8(platform::Format(L"READY=1\nSTATUS=Billing on %s port %d", bindAddress, context.port)));
    return 1;
}

bool StopClientCommunicationService(const BillingServiceContext& context)
{
    if (context.server.IsRunning())
        context.server.Stop();
    // The time starts once the server has been told to stop, so the requests get the full 30
    // seconds to end, looked at every 10 ms.
    const auto deadline = std::chrono::steady_clock::now() + kRequestDrainWait;
    while (CountServiceTasks(&context.server, false) > 0) {
        if (std::chrono::steady_clock::now() >= deadline) {
            WriteLog(L"*** ERROR *** Billing service requests still running; the database is left open");
            return false;
        }
        std::this_thread::sleep_for(kDrainPoll);
    }
    // A repeated stop finds the database closed and makes no second backup. A failed checkpoint or
    // backup does not hold back the close.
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
        // The result is 1 even when the listener failed; CMD_SERVICES_STATE tells whether billing
        // really runs.
        return StartClientCommunicationService(context);
    case CMD_SERVICES_STOP:
        WriteLog(L"Receive CMD_SERVICES_STOP");
        (void)platform::NotifyServiceManager("STATUS=Billing stopped by a stop command");
        return StopServices(context.control) ? 1 : 0;
    case CMD_SERVICES_STATE:
        return context.server.IsRunning() ? 1 : 0;
    default:
        return 1;
    }
}

ServiceControlHooks BillingServiceHooks(const BillingServiceContext& context)
{
    // The hooks are given by position: start, stop, request. The announcement belongs to the first
    // alone, so a later CMD_SERVICES_START does not repeat the start lines.
    return {
        [context] {
            AnnounceBillingService(context);
            return StartClientCommunicationService(context);
        },
        [context] { return StopClientCommunicationService(context); },
        [context](ControlRequest& request) { return HandleControlRequest(context, request); },
    };
}
