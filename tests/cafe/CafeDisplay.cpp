/*
 * Brings up a machine's screen in two steps: the constructor makes the X server in the test's
 * first network, and Start runs the window manager on it. The server has to come first, because
 * its display name goes into the window manager's environment.
 */
#include "cafe/CafeDisplay.h"

namespace {

// The pointer stays null when the thread could not change networks; Name is then empty and Start
// returns false without running the window manager.
std::unique_ptr<XServer> ServerOutside(const CafeNetwork& network)
{
    std::unique_ptr<XServer> server;
    (void)network.Outside([&] { server = std::make_unique<XServer>(); });
    return server;
}

} // namespace

CafeDisplay::CafeDisplay(const std::string& machine, const CafePlace& place, const CafeNetwork& network,
                         const std::string& outputFolder)
    : server_(ServerOutside(network)),
      windowManager_(machine + " window manager", place,
                     CafeCommand{{"openbox"},
                                 {"DISPLAY=" + Name()},
                                 outputFolder + "/" + machine + "-desktop.txt",
                                 false,
                                 -1})
{
}

const std::string& CafeDisplay::Name() const
{
    // Static, because a reference to it is returned and must stay valid after the call.
    static const std::string none;
    return server_ ? server_->Display() : none;
}

bool CafeDisplay::Start()
{
    return !Name().empty() && windowManager_.Start();
}

bool CafeDisplay::Save(const std::string& file) const
{
    return RunInPlace(
               {}, CafeCommand{{"import", "-display", Name(), "-window", "root", file}, {}, {}, false, -1}) ==
           0;
}
