#pragma once
// How the client's windows send their numbered requests (ClientRequests.h): on the control
// channel in the program; tests replace the process-wide instance.
#include <cstdint>
#include <string>

#include "platform/CurrentInstance.h"

namespace client {

// The reply buffer of a window's request, in characters.
inline constexpr uint32_t kRequestAnswerSize = 1024;

class WindowRequests {
public:
    virtual ~WindowRequests() = default;
    // The request's result; its answer text (at most kRequestAnswerSize - 1 characters) in answer.
    virtual long Send(uint32_t number, const std::wstring& text, std::wstring& answer) = 0;
};

// On the program's control channel, text both ways. A request that cannot be sent because the
// channel is not open answers 0 with "Cannot connect to the control service." (translated).
class ControlChannelRequests final : public WindowRequests {
public:
    long Send(uint32_t number, const std::wstring& text, std::wstring& answer) override;
};

// ControlChannelRequests unless replaced.
platform::CurrentInstance<WindowRequests>& CurrentWindowRequests();

// One request on the program's control channel with room for an answer of the size (in
// characters), answered as ControlChannelRequests answers.
long SendOnControlChannel(uint32_t number, const std::wstring& text, uint32_t answerSize, std::wstring& answer);

// True when the text holds a character the billing line cannot carry inside a field: "|",
// TAB, CR or LF. Accounts and passwords with them are refused before anything is sent.
bool HoldsFieldSeparator(const std::wstring& text);

} // namespace client
