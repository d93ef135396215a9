#pragma once
// The data commands of the billing service.
#include "billing/CommandHandlers.h"

class DataCommands : public CommandHandlerGroup {
public:
    void RegisterHandlers(CommandHandlerRegistry& registry) override;
};
