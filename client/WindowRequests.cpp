/*
 * Carries a window's numbered request over the program's control channel and brings back its
 * result and answer text. Callers reach the sender through one process-wide instance that starts
 * out as the control-channel one, so the route can be replaced without touching a window.
 */
#include "client/WindowRequests.h"

#include "framework/ServiceControlClient.h"
#include "framework/Translation.h"

namespace client {

long ControlChannelRequests::Send(uint32_t number, const std::wstring& text, std::wstring& answer)
{
    return SendOnControlChannel(number, text, kRequestAnswerSize, answer);
}

long SendOnControlChannel(uint32_t number, const std::wstring& text, uint32_t answerSize, std::wstring& answer)
{
    ControlRequest request;
    request.info = {kItemTextBoth, number, answerSize, 0};
    request.text = text;
    const long result = g_serviceControlClient.SendControlRequest(request);
    // A result of 0 that brings its own text keeps it, and a nonzero result keeps even an empty
    // answer.
    answer = result == 0 && request.answer.empty() ? Translate(L"Cannot connect to the control service.")
                                                   : std::move(request.answer);
    return result;
}

platform::CurrentInstance<WindowRequests>& CurrentWindowRequests()
{
    static platform::CurrentInstance<WindowRequests> instance(std::make_shared<ControlChannelRequests>());
    return instance;
}

bool HoldsFieldSeparator(const std::wstring& text)
{
    return text.find_first_of(L"|\t\r\n") != std::wstring::npos;
}

} // namespace client
