#include "billing/RequestContext.h"

#include "billing/ReplyForms.h"
#include "framework/ServiceBasic.h"

bool ReplyWriter::Send(std::string_view reply)
{
    if (failed_)
        return false;
    failed_ = !SendData(socket_, static_cast<int>(reply.size()), reply.data());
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
