/*
 * Turns a request's argument text into checked fields and sends replies on its connection. A
 * failed check sends its error reply itself and yields no fields, so the handler has nothing more
 * to answer.
 */
#include "billing/RequestContext.h"

#include <climits>

#include "billing/ReplyForms.h"
#include "framework/ServiceBasic.h"
#include "records/ReadConnections.h"
#include "records/RecordLine.h"

// The first failure sticks: later calls return false without sending.
bool ReplyWriter::Send(std::string_view reply)
{
    if (reads_ != nullptr) {
        reads_->End();
        reads_ = nullptr;
    }
    // SendData counts in int; a larger reply cannot go out whole.
    failed_ = failed_ || reply.size() > static_cast<size_t>(INT_MAX) ||
              !SendData(socket_, static_cast<int>(reply.size()), reply.data());
    return !failed_;
}

std::optional<RequestFields> RequestContext::RequireFields(size_t count, std::initializer_list<size_t> moneyFields)
{
    RequestFields fields(argumentText_);
    if (fields.size() < count) {
        reply_.Send(BuildErrorReply(kInvalidParameterMessage));
        return std::nullopt;
    }
    // An index beyond the fields sent reads as the empty text.
    for (const size_t index : moneyFields) {
        if (!IsMoneyInRange(ReadFloatField(fields[index]))) {
            reply_.Send(BuildErrorReply(kMoneyRangeMessage));
            return std::nullopt;
        }
    }
    return fields;
}
