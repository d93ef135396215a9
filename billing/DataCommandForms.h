#pragma once
// The forms of the data commands: their replies written from what the local operation on
// g_localDB gave, and the handlers of the getters, which differ only in operation and type.
#include <optional>
#include <string>
#include <vector>

#include "billing/CommandHandlers.h"
#include "billing/ReplyForms.h"
#include "billing/RequestContext.h"
#include "records/CppSQLite3DB.h"
#include "records/RecordLine.h"

template <typename Record> using RecordFormatter = std::wstring (*)(const Record& record);

// "+OK 1" and the record's line when the operation found it, else "+OK 0".
template <typename Record>
void ReplyRecord(RequestContext& context, int result, const Record& record, RecordFormatter<Record> format)
{
    context.Reply().Send(BuildRecordReply(result == 1 ? std::optional(format(record)) : std::nullopt));
}

// "+OK <n>" and the n lines; a failed operation answers an empty list.
template <typename Record>
void ReplyList(RequestContext& context, int result, const std::vector<Record>& list,
               RecordFormatter<Record> format)
{
    std::vector<std::wstring> lines;
    if (result == 1) {
        lines.reserve(list.size());
        for (const Record& record : list) {
            lines.push_back(format(record));
        }
    }
    context.Reply().Send(BuildListReply(lines));
}

// "+OK <message>" on success, "-ERR <message>" otherwise.
inline void ReplyChange(RequestContext& context, int result, const std::wstring& message)
{
    context.Reply().Send(BuildResultReply(result == 1, message));
}

// A getter of one record whose key is the whole argument: an id or a text.
template <typename Record>
CommandHandler RecordById(int (CppSQLite3DB::*get)(int, Record&), RecordFormatter<Record> format)
{
    return [get, format](RequestContext& context) {
        Record record;
        const int result = (g_localDB.*get)(ReadIntField(context.Value()), record);
        ReplyRecord(context, result, record, format);
    };
}

template <typename Record>
CommandHandler RecordByText(int (CppSQLite3DB::*get)(const std::wstring&, Record&),
                            RecordFormatter<Record> format)
{
    return [get, format](RequestContext& context) {
        Record record;
        const int result = (g_localDB.*get)(context.Value(), record);
        ReplyRecord(context, result, record, format);
    };
}

// A list getter without arguments (the operator field is not used).
template <typename Record>
CommandHandler ListOfAll(int (CppSQLite3DB::*get)(std::vector<Record>&), RecordFormatter<Record> format)
{
    return [get, format](RequestContext& context) {
        std::vector<Record> list;
        const int result = (g_localDB.*get)(list);
        ReplyList(context, result, list, format);
    };
}

// A list getter of a search text and a group.
template <typename Record>
CommandHandler ListBySearchAndType(int (CppSQLite3DB::*get)(const std::wstring&, const std::wstring&,
                                                            std::vector<Record>&),
                                   RecordFormatter<Record> format)
{
    return [get, format](RequestContext& context) {
        const RequestFields fields(context.ArgumentText());
        std::vector<Record> list;
        const int result = (g_localDB.*get)(fields[0], fields[1], list);
        ReplyList(context, result, list, format);
    };
}
