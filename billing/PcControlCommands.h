#pragma once
// The console's control of the café PCs ("cmdshutdown", "cmdvnc", "cmdvncmonitor", "cmdvncstop",
// "cmdupdateclient", "exitclient", "cmdprocessinfo", "endprocess"): each queues a command for
// the PC's push channel, or reads the process list that PC reported, and answers at once.
#include "billing/CommandHandlers.h"

class PcControlCommands : public CommandHandlerGroup {
public:
    void RegisterHandlers(CommandHandlerRegistry& registry) override;
};
