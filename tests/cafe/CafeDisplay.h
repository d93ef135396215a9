#pragma once
// The X display of one machine of the café: an Xvfb with a window manager, and pictures of its
// whole screen.
#include <string>

#include "cafe/CafeProcess.h"
#include "framework_ui/support/XServer.h"

class CafeDisplay {
public:
    // The window manager runs in the machine's place and logs beside the test's output.
    CafeDisplay(const std::string& machine, const CafePlace& place, const std::string& outputFolder);

    // ":N", or empty when the server did not start.
    [[nodiscard]] const std::string& Name() const { return server_.Display(); }
    [[nodiscard]] bool Start();
    // Saves the screen as a PNG file.
    [[nodiscard]] bool Save(const std::string& file) const;

private:
    XServer server_;
    CafeProcess windowManager_;
};
