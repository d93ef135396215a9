#include "cafe/CafePc.h"

#include <sched.h>

#include <thread>

#include "cafe/CafeDesktopProgram.h"
#include "client/support/LockScreenUser.h"

using namespace std::chrono_literals;

namespace {

// A program that starts its Qt application, its service link and its lock screen.
constexpr auto kStartWait = 30s;
// The lock screen going once the login is taken.
constexpr auto kUnlockWait = 20s;
// Between two looks at the screen: each look takes the keyboard for a moment.
constexpr auto kLookStep = 100ms;

} // namespace

CafePc::CafePc(int index, const CafeNetwork& network, const std::string& outputFolder)
    : name_(CafeNetwork::PcName(index)), address_(CafeNetwork::PcAddress(index)), place_(network.Pc(index)),
      display_(name_, network.Pc(index), outputFolder), windows_(display_.Name()), folder_(CLIENT_PROGRAM),
      serviceOutput_(outputFolder + "/" + name_ + "-service-part.txt"),
      desktopOutput_(outputFolder + "/" + name_ + "-desktop-part.txt"),
      service_(name_ + " service part", network.Pc(index),
               CafeCommand{{folder_.Program(), "-service"}, {}, serviceOutput_, false, -1}),
      desktop_(name_ + " desktop part", network.Pc(index), DesktopCommand(folder_, {}, display_, desktopOutput_))
{
    // The program folder as the PC's set-up leaves it: the program, its windows' resources and
    // the server's address.
    AddResources(folder_, "VantrelClient", CLIENT_RESOURCES);
    folder_.WriteFile("VantrelClient.ini", "[Config]\r\nServerIP=" + CafeNetwork::ServerAddress() + "\r\n");
}

CafePc::~CafePc() = default;

bool CafePc::Start()
{
    if (!display_.Start() || !service_.Start() || !desktop_.Start())
        return false;
    screen_ = std::make_unique<OtherClient>(display_.Name());
    return screen_->Connected() && BecomesLocked(true, kStartWait);
}

bool CafePc::Locked()
{
    return screen_ && LockScreenHoldsKeyboard(*screen_) &&
           ScreenCoveredBy(*screen_, static_cast<uint32_t>(desktop_.Pid()));
}

bool CafePc::BecomesLocked(bool locked, std::chrono::milliseconds limit)
{
    if (!screen_)
        return false;
    const auto end = std::chrono::steady_clock::now() + limit;
    const auto shows = [&] {
        if (locked)
            return Locked();
        return !LockScreenHoldsKeyboard(*screen_) &&
               !ScreenCoveredBy(*screen_, static_cast<uint32_t>(desktop_.Pid()));
    };
    while (!shows()) {
        if (std::chrono::steady_clock::now() >= end)
            return false;
        std::this_thread::sleep_for(kLookStep);
    }
    return true;
}

bool CafePc::LogIn(const std::string& account, const std::string& password)
{
    return screen_ && LogInAtLockScreen(*screen_, account, password) && BecomesLocked(false, kUnlockWait);
}

Reply CafePc::Ask(const std::string& word, const std::string& arguments) const
{
    // A socket belongs to the network of the thread that makes it: a thread of the PC's network.
    Reply reply;
    std::thread([&] {
        if (::setns(place_.network, CLONE_NEWNET) == 0)
            reply = AskServer(address_, CafeNetwork::ServerAddress(), word + " " + arguments);
    }).join();
    return reply;
}

std::string CafePc::Logs() const
{
    return "--- " + name_ + " program log\n" + folder_.Log() + "--- " + name_ + " service part output\n" +
           ReadFileText(serviceOutput_) + "--- " + name_ + " desktop part output\n" +
           ReadFileText(desktopOutput_);
}

std::optional<int> CafePc::Stop()
{
    screen_.reset();
    const bool desktopEnded = desktop_.Stop().has_value();
    const std::optional<int> service = service_.Stop();
    return desktopEnded ? service : std::nullopt;
}
