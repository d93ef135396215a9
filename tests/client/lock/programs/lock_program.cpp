// A café PC's lock screen on the display of DISPLAY, as the client shows it: the login goes
// through the client's request handler and its server link to the billing service at
// 127.0.0.1. Writes "held" once the keyboard and the pointer are held, "login" once the login
// shows and "unlocked" when the lock screen has ended. Nothing here can power the machine off.
#include <cstdio>
#include <memory>

#include <QTimer>

#include "billing/ServerDiscovery.h"
#include "client/ControlRequestHandler.h"
#include "client/ServiceClient.h"
#include "client/WindowRequests.h"
#include "client/lock/DlgLock.h"
#include "framework/Log.h"
#include "framework/WorkerPool.h"
#include "platform/PowerActions.h"
#include "platform/ui/TestSeam.h"

namespace {

// The windows' requests answered in the process, as the control channel's server does.
class HandlerRequests final : public client::WindowRequests {
public:
    explicit HandlerRequests(CServiceClient& link) : link_(link) {}
    long Send(uint32_t number, const std::wstring& text, std::wstring& answer) override
    {
        ControlRequest request;
        request.info = {kItemTextBoth, number, client::kRequestAnswerSize, 0};
        request.text = text;
        const long result = HandleControlRequest({link_, nullptr, GetLocalSettingsFile()}, request);
        answer = request.answer;
        return result;
    }

private:
    CServiceClient& link_;
};

void Say(const char* line)
{
    std::printf("%s\n", line);
    std::fflush(stdout);
}

} // namespace

int main()
{
    ui::seam::EnsureApplication();
    if (!StartWorkerPool())
        return 2;
    CServiceClient link(kBillingPort);
    link.SetServerAddress(L"127.0.0.1", kBillingPort);
    if (!link.Start(L"0.0.0.0", 0, false))
        return 3;
    const platform::ScopedReplacement<client::WindowRequests> requests(
        client::CurrentWindowRequests(), std::make_shared<HandlerRequests>(link));
    const platform::ScopedReplacement<platform::PowerActions> power(
        platform::CurrentPowerActions(), std::make_shared<platform::RecordingPowerActions>());
    client::CDlgLock lock;
    QTimer watch;
    bool held = false;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (!held && lock.InputHeld()) {
            held = true;
            Say("held");
        }
        if (held && lock.OpenLogin()) {
            Say("login");
            watch.stop();
        }
    });
    watch.start(20);
    const int result = lock.DoModal();
    Say(result == ui::IDOK ? "unlocked" : "failed");
    link.Stop();
    return result == ui::IDOK ? 0 : 1;
}
