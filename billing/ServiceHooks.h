#pragma once
// The server program's services behind the local control channel: the database and the
// billing service, started when the channel listens and on the console's requests, stopped in
// order (no new requests, the running ones ended, then the backup and the close), and asked
// whether they run.
#include <chrono>

#include "billing/ServiceServer.h"
#include "framework/ServiceControl.h"

// How long a stop waits for the billing service's running requests before it gives up.
inline constexpr std::chrono::seconds kRequestDrainWait{30};

struct BillingServiceContext {
    CServiceServer& server;
    CServiceControl& control;
    int port = kBillingPort; // the port a start failure reports the owner of
};

// The start lines of the billing side (database, port), on stderr and in the log; settings that
// cannot be read are reported once here.
void AnnounceBillingService(const BillingServiceContext& context);
// Opens the database (schema checked) unless it is open already, reads ServerBindIP from
// [Config] of the program's settings file (default "0.0.0.0") and starts the billing service
// unless it runs. A failed start is reported with its cause and what to do (the log, stderr, the
// service manager's status; the owner of a held port also to the windows), and the process
// stays on its control port. 0 when the database could not be opened, else 1.
int StartClientCommunicationService(const BillingServiceContext& context);
// Stops the billing service, waits until its jobs have ended, backs the database up as the
// settings ask and closes it. False (the database stays open and untouched by the stop) when
// jobs still run after kRequestDrainWait.
bool StopClientCommunicationService(const BillingServiceContext& context);
// CMD_SERVICES_START, CMD_SERVICES_STOP and CMD_SERVICES_STATE; 1 for any other command.
long HandleControlRequest(const BillingServiceContext& context, ControlRequest& request);

// The three as the control channel's hooks.
[[nodiscard]] ServiceControlHooks BillingServiceHooks(const BillingServiceContext& context);
