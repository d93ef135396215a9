#pragma once
// The windows of the desktop part as the service part's link reaches them: its posted messages
// become events of the control channel, which the desktop part's windows receive.
#include "billing/WindowTarget.h"

class CServiceControl;

class ControlChannelWindow final : public WindowTarget {
public:
    explicit ControlChannelWindow(CServiceControl& control) : control_(control) {}
    // Delivered to the registered window now; false when none is registered.
    bool SendMessage(unsigned message, uintptr_t wParam, intptr_t lParam) override;
    // Queued for the channel's dispatcher; the text does not travel. The close of the lock
    // screen goes as WM_CLIENT_UNLOCK.
    bool PostMessage(unsigned message, uintptr_t wParam, std::wstring text) override;

private:
    CServiceControl& control_;
};
