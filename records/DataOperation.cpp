/*
 * Builds the TAB-joined argument text of a remote request, sends it through the registered channel
 * and hands back the reply. It also tells the remote database object from local ones and supplies
 * the lock that local operations hold while they run.
 */
#include "records/DataOperation.h"

#include "platform/Format.h"
#include "records/ReadConnections.h"
#include "records/RecordLine.h"
#include "records/RemoteChannel.h"

bool CppSQLite3DB::IsRemote() const
{
    // Being remote is a matter of identity: one global object stands for the remote side.
    return this == &g_remoteDB;
}

std::unique_lock<std::recursive_mutex> CppSQLite3DB::LockOperations()
{
    // An operation inside a read snapshot of this database gets a lock object that holds no mutex,
    // so it does not wait for other operations.
    if (ReadSnapshot::Current(*this) != nullptr) {
        return {};
    }
    return std::unique_lock(operationsMutex_);
}

void RemoteArguments::Separate()
{
    // A flag is kept because the text alone cannot tell "no field yet" from "one empty field":
    // Text(L"") then Int(5) must give TAB and 5, two fields.
    if (!empty_) {
        text_.push_back(L'\t');
    }
    empty_ = false;
}

RemoteArguments& RemoteArguments::Int(int value)
{
    Separate();
    text_ += platform::Format(L"%d", value);
    return *this;
}

RemoteArguments& RemoteArguments::Money(float value)
{
    Separate();
    text_ += platform::Format(L"%.2f", value);
    return *this;
}

RemoteArguments& RemoteArguments::Fraction(float value)
{
    Separate();
    text_ += platform::Format(L"%f", value);
    return *this;
}

RemoteArguments& RemoteArguments::Text(std::wstring_view text)
{
    Separate();
    text_ += CleanRecordText(text);
    return *this;
}

RemoteArguments& RemoteArguments::Operator()
{
    // Without a channel an empty field is still added, so later fields keep their positions.
    const RemoteChannel* channel = GetRemoteChannel();
    return Text(channel ? channel->OperatorAccount() : std::wstring());
}

RemoteReply SendRemote(const wchar_t* word, const RemoteArguments& arguments, std::vector<uint8_t>* bytes)
{
    RemoteReply reply;
    RemoteChannel* channel = GetRemoteChannel();
    if (channel) {
        reply.result = channel->SendCommand(word, arguments.Joined(), reply.text, &reply.lines, bytes);
    }
    return reply;
}

int RemoteChange(const wchar_t* word, const RemoteArguments& arguments, std::wstring* message)
{
    const RemoteReply reply = SendRemote(word, arguments);
    if (reply.result != 0 && message) {
        *message = reply.text;
    }
    return reply.result;
}

std::wstring ContainsPattern(std::wstring_view text)
{
    // "cola" becomes "%cola%"; an empty text becomes "%%", which matches any text.
    return L"%" + std::wstring(text) + L"%";
}
