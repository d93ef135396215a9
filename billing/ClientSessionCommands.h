#pragma once
// The requests with which a café PC runs its own session ("login", "updateinfo", "checkout",
// "changepassword", "giveorder", "notifywarning").
#include "billing/CommandHandlers.h"

class ClientSessionCommands : public CommandHandlerGroup {
public:
    void RegisterHandlers(CommandHandlerRegistry& registry) override;
};
