/*
 * Forwards the records store's remote operations to the service admin and names the operator of
 * its session. Construction publishes the object globally, so admin must outlive it.
 */
#include "billing/ConsoleRemoteChannel.h"

#include "billing/ServiceAdmin.h"

ConsoleRemoteChannel::ConsoleRemoteChannel(CServiceAdmin& admin) : admin_(admin)
{
    SetRemoteChannel(this);
}

ConsoleRemoteChannel::~ConsoleRemoteChannel()
{
    // A channel registered later has taken this one's place and must stay registered.
    if (GetRemoteChannel() == this) {
        SetRemoteChannel(nullptr);
    }
}

int ConsoleRemoteChannel::SendCommand(const std::wstring& word, const std::wstring& arguments,
                                      std::wstring& reply, std::vector<std::wstring>* records,
                                      std::vector<uint8_t>* bytes)
{
    return admin_.SendCommand(word, arguments, reply, records, bytes);
}

std::wstring ConsoleRemoteChannel::OperatorAccount() const
{
    return admin_.GetSessionInfo().username;
}

std::wstring ConsoleRemoteChannel::OperatorGroup() const
{
    return admin_.GetSessionInfo().membertype;
}
