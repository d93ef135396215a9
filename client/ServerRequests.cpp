/*
 * Carries the order dialog's requests over the control channel and turns the answers into a result
 * and a reply. Product lists are cut into lines here, and orders pass through as they are. Callers
 * reach both through one shared, replaceable instance.
 */
#include "client/ServerRequests.h"

#include "client/ClientRequests.h"
#include "client/WindowRequests.h"
#include "framework/ControlMessage.h"

namespace client {

int ControlChannelServerRequests::ProductList(std::wstring& reply, std::vector<std::wstring>& lines)
{
    std::wstring answer;
    // The longest answer the channel carries: a list cut there loses only its cut last line.
    const long result = SendOnControlChannel(kRequestProductList, L"", kMaxAnswerChars, answer);
    // On failure the answer holds the reason, so it becomes the reply and no old lines stay.
    if (result != 1) {
        lines.clear();
        reply = std::move(answer);
        return static_cast<int>(result);
    }
    lines = ProductLines(answer);
    reply = std::to_wstring(lines.size());
    return 1;
}

std::vector<std::wstring> ProductLines(const std::wstring& answer)
{
    std::vector<std::wstring> lines;
    // "a\nb\nc" gives "a" and "b"; an empty answer gives no lines.
    for (size_t start = 0, end; (end = answer.find(L'\n', start)) != std::wstring::npos; start = end + 1) {
        lines.push_back(answer.substr(start, end - start));
    }
    return lines;
}

int ControlChannelServerRequests::GiveOrder(const std::wstring& arguments, std::wstring& reply)
{
    return static_cast<int>(SendOnControlChannel(kRequestGiveOrder, arguments, kRequestAnswerSize, reply));
}

platform::CurrentInstance<ServerRequests>& CurrentServerRequests()
{
    // Built on the first call, once even when several threads call.
    static platform::CurrentInstance<ServerRequests> instance(std::make_shared<ControlChannelServerRequests>());
    return instance;
}

} // namespace client
