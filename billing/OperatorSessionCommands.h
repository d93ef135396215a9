#pragma once
// The requests with which a console's operator logs in and out ("loginadmin", the console's
// own "admincheckout") and checks out café PCs ("admincheckout").
#include "billing/CommandHandlers.h"

class OperatorSessionCommands : public CommandHandlerGroup {
public:
    void RegisterHandlers(CommandHandlerRegistry& registry) override;
};
