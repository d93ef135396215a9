#pragma once
// The value getters of the tariff: "pcgetcost" and "converttimetomoney", each answered with
// the local operation on g_localDB as "+OK 1" and the amount "%.2f".
#include "billing/CommandHandlers.h"

class TariffCommands : public CommandHandlerGroup {
public:
    void RegisterHandlers(CommandHandlerRegistry& registry) override;
};
