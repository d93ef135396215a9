#include "cafe/CafePc.h"

#include <thread>

#include "cafe/CafeDesktopProgram.h"
#include "client/support/LockScreenUser.h"

using namespace std::chrono_literals;

namespace {

// A program that starts its Qt application, its service link and its lock screen.
constexpr auto kStartWait = 30s;
// A dialog or message box that a click or a key opens or closes.
constexpr auto kDialogWait = 20s;
// The lock screen going once the login is taken.
constexpr auto kUnlockWait = 20s;
// Between two looks at the screen: each look takes the keyboard for a moment.
constexpr auto kLookStep = 100ms;

// The session panel and the program's message boxes carry the program's name.
constexpr const char* kPanelTitle = "VantrelClient";
constexpr const char* kMessageTitle = "VantrelClient";
constexpr const char* kOrderTitle = "Order";
// The templates and their controls.
constexpr int kPanelDialog = 102;
constexpr int kPanelOrder = 1027;
constexpr int kOrderDialog = 137;
constexpr int kOrderProducts = 1028;
constexpr int kOrderIncrease = 1129;
constexpr int kOrderGive = 1;

} // namespace

CafePc::CafePc(int index, const CafeNetwork& network, const std::string& outputFolder)
    : name_(CafeNetwork::PcName(index)), address_(CafeNetwork::PcAddress(index)),
      display_(name_, network.Pc(index), network, outputFolder), windows_(display_.Name()), folder_(CLIENT_PROGRAM),
      serviceOutput_(outputFolder + "/" + name_ + "-service-part.txt"),
      desktopOutput_(outputFolder + "/" + name_ + "-desktop-part.txt"),
      // The service part knows the PC's display, as it finds a café PC's desktop session, so that
      // nothing of it reaches a session of the machine the test runs on.
      service_(name_ + " service part", network.Pc(index),
               CafeCommand{{folder_.Program(), "-service"}, {"DISPLAY=" + display_.Name()}, serviceOutput_, false, -1}),
      desktop_(name_ + " desktop part", network.Pc(index), DesktopCommand(folder_, {}, display_, desktopOutput_))
{
    // The program folder as the PC's set-up leaves it: the program, its windows' resources, the
    // default lock picture and the server's address.
    AddResources(folder_, "VantrelClient", CLIENT_RESOURCES);
    AddBuiltFolder(folder_, "Skins", CLIENT_SKINS);
    folder_.WriteFile("VantrelClient.ini", "[Config]\r\nServerIP=" + CafeNetwork::ServerAddress() + "\r\n");
}

CafePc::~CafePc() = default;

DialogLayout CafePc::Dialog(int id) const
{
    return DialogLayout(folder_.Path() + "/resources/VantrelClient/dialogs/" + std::to_string(id) + ".xml");
}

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

bool CafePc::Order(int count, const std::string& picture) const
{
    const DialogLayout panelLayout = Dialog(kPanelDialog);
    const std::optional<std::string> panel = windows_.WaitForWindow(kPanelTitle, kDialogWait);
    const std::optional<Placement> panelPlace = panel ? windows_.PlaceDialog(*panel, panelLayout) : std::nullopt;
    if (!panelPlace || !windows_.Click(*panel, *panelPlace, panelLayout, kPanelOrder))
        return false;
    const DialogLayout orderLayout = Dialog(kOrderDialog);
    const std::optional<std::string> order = windows_.WaitForWindow(kOrderTitle, kDialogWait);
    const std::optional<Placement> place = order ? windows_.PlaceDialog(*order, orderLayout) : std::nullopt;
    if (!place ||
        !windows_.ClickFirstRow(*order, *place, orderLayout, kOrderProducts, RowKind::UnderHeader))
        return false;
    for (int line = 0; line < count; ++line)
        if (!windows_.Click(*order, *place, orderLayout, kOrderIncrease))
            return false;
    if (!windows_.Save(*order, picture) || !windows_.Click(*order, *place, orderLayout, kOrderGive))
        return false;
    // The program's word that the order was taken, beside its session panel of the same title.
    const std::optional<std::string> box = windows_.WaitForWindow(kMessageTitle, kDialogWait, {*panel});
    return box && windows_.Press(*box, "Return") && windows_.WaitClosed(*box, kDialogWait) &&
           windows_.WaitClosed(*order, kDialogWait);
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
