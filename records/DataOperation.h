#pragma once
// The frame every data operation is written in. Remote form: the arguments joined into one
// request, the reply mapped into result, message and records. Local form: values bound as
// statement parameters, rows read into records, database errors turned into result 0.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "records/CppSQLite3DB.h"
#include "records/LocalOperation.h"

// The argument text of a request: the fields in the operation's order, joined by TAB.
class RemoteArguments {
public:
    RemoteArguments& Int(int value);               // "%d"
    RemoteArguments& Money(float value);           // "%.2f"
    RemoteArguments& Fraction(float value);        // "%f"
    RemoteArguments& Text(std::wstring_view text); // TAB, CR and LF sent as blanks
    RemoteArguments& Operator();                   // the logged-in operator's account

    [[nodiscard]] const std::wstring& Joined() const { return text_; }

private:
    void Separate();

    std::wstring text_;
    bool empty_ = true;
};

struct RemoteReply {
    int result = 0;
    std::wstring text;
    std::vector<std::wstring> lines;
};

// Sends the request through the registered channel; result 0 when there is none.
[[nodiscard]] RemoteReply SendRemote(const wchar_t* word, const RemoteArguments& arguments,
                                     std::vector<uint8_t>* bytes = nullptr);

// A request whose reply is a message: the result, and the reply text into the message unless
// nothing was sent.
int RemoteChange(const wchar_t* word, const RemoteArguments& arguments, std::wstring* message);

template <typename Record> using RecordParser = int (*)(std::wstring_view line, Record& record);

// The record the service sent parsed into the record; a "not found" leaves it as it was.
template <typename Record>
int RemoteGetRecord(const wchar_t* word, const RemoteArguments& arguments, Record& record,
                    RecordParser<Record> parse)
{
    const RemoteReply reply = SendRemote(word, arguments);
    for (const std::wstring& line : reply.lines) {
        (void)parse(line, record);
    }
    return reply.result;
}

// The list emptied, then every record line that parses appended.
template <typename Record>
int RemoteGetList(const wchar_t* word, const RemoteArguments& arguments, std::vector<Record>& list,
                  RecordParser<Record> parse)
{
    list.clear();
    const RemoteReply reply = SendRemote(word, arguments);
    for (const std::wstring& line : reply.lines) {
        Record record;
        if (parse(line, record) == 1) {
            list.push_back(std::move(record));
        }
    }
    return reply.result;
}

// The local frame of an operation with a message: a database error is reported, its text
// becomes the message, and the result is 0.
template <typename Body> int RunLocalChange(std::wstring& message, Body&& body)
{
    try {
        return std::forward<Body>(body)();
    } catch (const CppSQLite3Exception& error) {
        ReportDatabaseError(error);
        message = error.ErrorMessage();
        return 0;
    }
}

// A statement with its values bound to the parameters 1, 2, ... in order (texts, integers,
// fractions).
template <typename... Values>
CppSQLite3Statement BoundStatement(CppSQLite3DB& db, SqlText sql, const Values&... values)
{
    CppSQLite3Statement statement = db.CompileStatement(sql);
    int index = 0;
    const auto bind = [&](const auto& value) {
        using T = std::decay_t<decltype(value)>;
        ++index;
        if constexpr (std::is_floating_point_v<T>) {
            statement.BindDouble(index, static_cast<double>(value));
        } else if constexpr (std::is_integral_v<T>) {
            statement.BindInt(index, static_cast<int>(value));
        } else {
            statement.BindText(index, std::wstring_view(value));
        }
    };
    (bind(values), ...);
    (void)bind; // a statement without values
    return statement;
}

// Runs a change statement with its values; the rows it changed.
template <typename... Values> int ExecuteBound(CppSQLite3DB& db, SqlText sql, const Values&... values)
{
    return BoundStatement(db, sql, values...).Execute();
}

// Every row of the query read into the list, which is emptied first.
template <typename Record, typename Reader>
void ReadRows(CppSQLite3Statement& statement, std::vector<Record>& list, Reader read)
{
    list.clear();
    for (CppSQLite3Query rows = statement.ExecuteQuery(); !rows.Eof(); rows.NextRow()) {
        Record record;
        read(rows, record);
        list.push_back(std::move(record));
    }
}

// The first row of the query into the record: 1, or 0 with the record untouched. The statement
// is reset before the return: a read left open under a write of the same operation makes that
// write fail at once (busy, without waiting) when another process changed the file meanwhile.
template <typename Record, typename Reader>
int ReadFirstRow(CppSQLite3Statement& statement, Record& record, Reader read)
{
    {
        const CppSQLite3Query rows = statement.ExecuteQuery();
        if (rows.Eof()) {
            return 0;
        }
        read(rows, record);
    }
    statement.Reset();
    return 1;
}

// The text of the first row's column, read as ReadFirstRow does; none without a row.
template <typename... Values>
std::optional<std::wstring> ReadFirstText(CppSQLite3DB& db, SqlText sql, std::wstring_view column,
                                          const Values&... values)
{
    CppSQLite3Statement select = BoundStatement(db, sql, values...);
    std::wstring text;
    if (ReadFirstRow(select, text, [&](const CppSQLite3Query& row, std::wstring& read) {
            read = row.GetStringField(column);
        }) == 0) {
        return std::nullopt;
    }
    return text;
}

// A getter of one record by one key (an id or a text): remote, the word with the key; local,
// the first row of the query with the key bound.
template <typename Record, typename Key, typename Reader>
int GetOneRecord(CppSQLite3DB& db, const wchar_t* word, SqlText sql, const Key& key, Record& record,
                 RecordParser<Record> parse, Reader read)
{
    if (db.IsRemote()) {
        RemoteArguments arguments;
        if constexpr (std::is_integral_v<Key>) {
            arguments.Int(key);
        } else {
            arguments.Text(key);
        }
        return RemoteGetRecord(word, arguments, record, parse);
    }
    const auto lock = db.LockOperations();
    return RunLocalOperation([&] {
        CppSQLite3Statement select = BoundStatement(db, sql, key);
        return ReadFirstRow(select, record, read);
    });
}

// A LIKE pattern that finds the text anywhere: "%" and "_" in it keep their meaning.
[[nodiscard]] std::wstring ContainsPattern(std::wstring_view text);
