#pragma once
// The handlers of the request words. Each group of commands registers its handlers from its
// own files; a word without a handler is answered as not available.
#include <array>
#include <functional>

#include "billing/CommandCatalogue.h"

class RequestContext;

// Writes the request's reply through the context.
using CommandHandler = std::function<void(RequestContext&)>;

class CommandHandlerRegistry {
public:
    // A later registration of the same word replaces the earlier one.
    void Register(CommandWord word, CommandHandler handler);
    // The word's handler; null when none is registered.
    [[nodiscard]] const CommandHandler* Find(CommandWord word) const;

private:
    std::array<CommandHandler, kCommandWordCount> handlers_;
};

class CommandHandlerGroup {
public:
    virtual ~CommandHandlerGroup() = default;
    virtual void RegisterHandlers(CommandHandlerRegistry& registry) = 0;
};
