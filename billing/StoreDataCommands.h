#pragma once
// The data commands on prices, the event log, products and orders, each answered by the local
// operation of the same name on g_localDB, with the report row the service writes around a
// change.
#include <memory>
#include <string>
#include <vector>

#include "billing/CommandHandlers.h"
#include "billing/DataCommandForms.h"

class CServiceServer;

class PriceDataCommands : public CommandHandlerGroup {
public:
    void RegisterHandlers(CommandHandlerRegistry& registry) override;
};

// While it exists, the console line of every report row goes to the server's log queue.
class ReportDataCommands : public CommandHandlerGroup {
public:
    explicit ReportDataCommands(CServiceServer& server);
    ~ReportDataCommands() override;
    ReportDataCommands(const ReportDataCommands&) = delete;
    ReportDataCommands& operator=(const ReportDataCommands&) = delete;

    void RegisterHandlers(CommandHandlerRegistry& registry) override;
};

class ProductDataCommands : public CommandHandlerGroup {
public:
    void RegisterHandlers(CommandHandlerRegistry& registry) override;
};

class OrderDataCommands : public CommandHandlerGroup {
public:
    void RegisterHandlers(CommandHandlerRegistry& registry) override;
};

// Every group above, in one call for the server.
void AddStoreDataCommands(std::vector<std::unique_ptr<CommandHandlerGroup>>& groups, CServiceServer& server);

// "<label> From <old> to <new>. " appended when the values differ.
void AppendChange(std::wstring& description, const wchar_t* label, const std::wstring& before,
                  const std::wstring& after, bool changed);

// A list getter whose argument is one text.
template <typename Record>
CommandHandler ListByText(int (CppSQLite3DB::*get)(const std::wstring&, std::vector<Record>&),
                          RecordFormatter<Record> format)
{
    return [get, format](RequestContext& context) {
        std::vector<Record> list;
        const int result = (g_localDB.*get)(context.Value(), list);
        ReplyList(context, result, list, format);
    };
}
