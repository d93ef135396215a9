/*
 * Stores and looks up handlers in an array indexed by the word's numeric value, which must be
 * below kCommandWordCount.
 */
#include "billing/CommandHandlers.h"

#include <cstddef>

void CommandHandlerRegistry::Register(CommandWord word, CommandHandler handler)
{
    handlers_[static_cast<size_t>(word)] = std::move(handler);
}

const CommandHandler* CommandHandlerRegistry::Find(CommandWord word) const
{
    const CommandHandler& handler = handlers_[static_cast<size_t>(word)];
    return handler ? &handler : nullptr;
}
