#include "billing/RequestContext.h"

#include <climits>

#include "billing/ReplyForms.h"
#include "framework/ServiceBasic.h"
#include "records/ReadConnections.h"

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

std::optional<RequestFields> RequestContext::RequireFields(size_t count)
{
    RequestFields fields(argumentText_);
    if (fields.size() >= count)
        return fields;
    reply_.Send(BuildErrorReply(kInvalidParameterMessage));
    return std::nullopt;
}
