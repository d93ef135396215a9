#pragma once
// The X display of one machine of the café: an Xvfb with a window manager, and pictures of its
// whole screen.
#include <memory>
#include <string>

#include "cafe/CafeNetwork.h"
#include "cafe/CafeProcess.h"
#include "framework_ui/support/XServer.h"

class CafeDisplay {
public:
    // The X server runs in the network the test started in, where its display number is unique
    // on the machine: its socket's path is shared by every network, and a server of another
    // network with the same number would take it over. The window manager runs in the
    // machine's place and logs beside the test's output.
    CafeDisplay(const std::string& machine, const CafePlace& place, const CafeNetwork& network,
                const std::string& outputFolder);

    // ":N", or empty when the server did not start.
    [[nodiscard]] const std::string& Name() const;
    [[nodiscard]] bool Start();
    // Saves the screen as a PNG file.
    [[nodiscard]] bool Save(const std::string& file) const;

private:
    std::unique_ptr<XServer> server_;
    CafeProcess windowManager_;
};
