#pragma once
// The way the records store reaches the billing service: the console registers its link here,
// and every data operation called on g_remoteDB sends itself through it.
#include <cstdint>
#include <string>
#include <vector>

class RemoteChannel {
public:
    virtual ~RemoteChannel() = default;

    // One request line "<word> <arguments>": 1 done (reply = the text after "+OK ", records and
    // bytes filled for the words that carry them), 0 the link does not run (nothing sent,
    // reply untouched), -1 "Connect server failed.", -2 "Network send failed.", -3 refused
    // (reply = the message after "-ERR "). For "memberupdatephoto" bytes is the upload.
    [[nodiscard]] virtual int SendCommand(const std::wstring& word, const std::wstring& arguments,
                                          std::wstring& reply, std::vector<std::wstring>* records,
                                          std::vector<uint8_t>* bytes) = 0;
    // The logged-in operator's account and member group.
    [[nodiscard]] virtual std::wstring OperatorAccount() const = 0;
    [[nodiscard]] virtual std::wstring OperatorGroup() const = 0;
};

// The channel stays registered until replaced; null unregisters. It must outlive every
// remote operation started while it was registered.
void SetRemoteChannel(RemoteChannel* channel);
[[nodiscard]] RemoteChannel* GetRemoteChannel();
