#pragma once
// The console link as the records store's remote channel: the data operations called on
// g_remoteDB go out through CServiceAdmin::SendCommand, with the operator of its session.
#include "records/RemoteChannel.h"

class CServiceAdmin;

class ConsoleRemoteChannel : public RemoteChannel {
public:
    // Registers itself as the records store's channel until it is destroyed.
    explicit ConsoleRemoteChannel(CServiceAdmin& admin);
    ~ConsoleRemoteChannel() override;
    ConsoleRemoteChannel(const ConsoleRemoteChannel&) = delete;
    ConsoleRemoteChannel& operator=(const ConsoleRemoteChannel&) = delete;

    [[nodiscard]] int SendCommand(const std::wstring& word, const std::wstring& arguments,
                                  std::wstring& reply, std::vector<std::wstring>* records,
                                  std::vector<uint8_t>* bytes) override;
    [[nodiscard]] std::wstring OperatorAccount() const override;
    [[nodiscard]] std::wstring OperatorGroup() const override;

private:
    CServiceAdmin& admin_;
};
