// A café PC's client core without its windows, for the café test: the real link to the billing
// service (discovery, refresh, push channel, session requests), with a lock screen that is a
// state, a PC control that only reports what it was asked, and one request per line of standard
// input:
//   login ACCOUNT PASSWORD | order PRODUCT COUNT | checkout | state | quit
// Each answer is one line "<word> <result> <reply>"; changes of the lock screen are the lines
// "locked" and "unlocked", control requests "control <what>". Ends on quit, end of input or SIGTERM.
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <mutex>
#include <sstream>
#include <string>

#include "billing/support/RecordingPcControl.h"
#include "client/ClientWindowMessages.h"
#include "client/ServiceClient.h"
#include "client/support/RecordingWindow.h"
#include "framework/WorkerPool.h"
#include "platform/TextCodec.h"
#include "records/PcInfo.h"

namespace {

volatile std::sig_atomic_t g_stop = 0;

constexpr auto kRefreshPeriod = std::chrono::seconds(2);

void Say(const std::string& line)
{
    static std::mutex mutex;
    const std::lock_guard lock(mutex);
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

class LockScreen {
public:
    explicit LockScreen(CServiceClient& link) : link_(link) { Set(true); }
    void Set(bool open)
    {
        if (open == open_)
            return;
        open_ = open;
        link_.SetLockScreenOpen(open);
        Say(open ? "locked" : "unlocked");
    }
    [[nodiscard]] bool Open() const { return open_; }

private:
    CServiceClient& link_;
    bool open_ = false;
};

std::string Answer(const std::string& word, int result, const std::wstring& reply)
{
    return word + " " + std::to_string(result) + " " + platform::ToUtf8(reply);
}

void Handle(const std::string& line, CServiceClient& link, LockScreen& lock)
{
    std::istringstream words(line);
    std::string word;
    words >> word;
    std::wstring reply;
    if (word == "login") {
        std::string account, password;
        words >> account >> password;
        const int result = link.Login(platform::FromUtf8(account), platform::FromUtf8(password), reply);
        if (result == 1)
            lock.Set(false);
        Say(Answer(word, result, reply));
    } else if (word == "order") {
        std::string product;
        int count = 0;
        words >> product >> count;
        Say(Answer(word, link.GiveOrder(platform::FromUtf8(product), count, reply), reply));
    } else if (word == "checkout") {
        const int result = link.Checkout(reply);
        if (result == 1) {
            link.MarkCheckedOut();
            lock.Set(true);
        }
        Say(Answer(word, result, reply));
    } else if (word == "state") {
        const SessionInfo session = link.GetSessionInfo();
        Say("state " + std::string(lock.Open() ? "locked " : "unlocked ") + std::to_string(session.status) +
            " " + platform::ToUtf8(session.username));
    } else {
        Say(word + " unknown");
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fputs("usage: cafe_client_core SERVER-ADDRESS\n", stderr);
        return 2;
    }
    struct sigaction stop = {};
    stop.sa_handler = [](int) { g_stop = 1; };
    sigaction(SIGTERM, &stop, nullptr);
    sigaction(SIGINT, &stop, nullptr);
    if (!StartWorkerPool())
        return 1;
    RecordingWindow window;
    size_t handled = 0;
    // Nothing is carried out on the machine; each request is reported.
    RecordingPcControl control;
    size_t reported = 0;
    CServiceClient link;
    link.SetPcControl(&control);
    link.SetMainWindow(&window);
    link.SetServerAddress(platform::FromUtf8(argv[1]), kBillingPort);
    LockScreen lock(link);
    if (!link.Start(L"0.0.0.0", 0, false))
        return 1;
    Say("started");
    std::string pending;
    bool quit = false;
    int lastStatus = link.GetSessionInfo().status;
    auto nextRefresh = std::chrono::steady_clock::now();
    while (!quit && g_stop == 0) {
        const std::vector<std::string> calls = control.Calls();
        for (; reported < calls.size(); ++reported)
            Say("control " + calls[reported]);
        const std::vector<unsigned> messages = window.Messages();
        for (; handled < messages.size(); ++handled) {
            const unsigned message = messages[handled];
            if (message == WM_CLIENT_LOCK)
                lock.Set(true);
            else if (message == WM_CLOSE_LOCK_SCREEN)
                lock.Set(false);
            else if (message == WM_CLIENT_EXIT)
                quit = true;
        }
        // The window's refresh timer.
        if (std::chrono::steady_clock::now() >= nextRefresh) {
            std::wstring reply;
            (void)link.UpdateInfo(reply);
            nextRefresh = std::chrono::steady_clock::now() + kRefreshPeriod;
        }
        // A session the console started on this PC opens it, as the lock screen's refresh does;
        // a lock pushed during a session keeps it shut.
        const int status = link.GetSessionInfo().status;
        if (IsSessionStatus(status) && !IsSessionStatus(lastStatus))
            lock.Set(false);
        lastStatus = status;
        pollfd input{STDIN_FILENO, POLLIN, 0};
        if (::poll(&input, 1, 100) != 1)
            continue;
        char buffer[512];
        const ssize_t count = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (count <= 0)
            break;
        pending.append(buffer, static_cast<size_t>(count));
        for (size_t end; !quit && (end = pending.find('\n')) != std::string::npos;) {
            const std::string line = pending.substr(0, end);
            pending.erase(0, end + 1);
            if (line == "quit")
                quit = true;
            else
                Handle(line, link, lock);
        }
    }
    link.SetMainWindow(nullptr);
    link.Stop();
    StopWorkerPool();
    return 0;
}
