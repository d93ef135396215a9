#pragma once
// The data commands on the records store's tables, each answered by the local operation of
// the same name on g_localDB.
#include <memory>
#include <vector>

#include "billing/CommandHandlers.h"

class PcDataCommands : public CommandHandlerGroup {
public:
    void RegisterHandlers(CommandHandlerRegistry& registry) override;
};

class GroupDataCommands : public CommandHandlerGroup {
public:
    void RegisterHandlers(CommandHandlerRegistry& registry) override;
};

class MemberDataCommands : public CommandHandlerGroup {
public:
    void RegisterHandlers(CommandHandlerRegistry& registry) override;
};

class ConfigDataCommands : public CommandHandlerGroup {
public:
    void RegisterHandlers(CommandHandlerRegistry& registry) override;
};

// Every group above, in one call for the server.
void AddRecordDataCommands(std::vector<std::unique_ptr<CommandHandlerGroup>>& groups);
