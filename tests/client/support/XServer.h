#pragma once
// A virtual X server of a test's own on a display it picks, optionally with a window manager.
#include <memory>
#include <string>

#include "client/support/ChildProcess.h"

class XServer {
public:
    explicit XServer(bool withWindowManager = false);

    // Empty when the server did not start.
    [[nodiscard]] const std::string& display() const { return display_; }
    // Null without a window manager.
    [[nodiscard]] ChildProcess* windowManager() const { return windowManager_.get(); }

private:
    std::unique_ptr<ChildProcess> server_;
    std::unique_ptr<ChildProcess> windowManager_;
    std::string display_;
};
