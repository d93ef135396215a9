#pragma once
// The cashier console program on the console's display: the server's program (the service's
// folder, with the console's resources added), run on the server machine under the console's
// host name, and logged in through its login window as the operator would.
#include <chrono>
#include <optional>
#include <string>

#include "cafe/CafeDisplay.h"
#include "cafe/CafeNetwork.h"
#include "cafe/CafeProcess.h"
#include "cafe/CafeWindows.h"
#include "framework/support/ServiceProgram.h"

class CafeConsoleProgram {
public:
    CafeConsoleProgram(const ProgramFolder& folder, const CafeNetwork& network, const CafeDisplay& display,
                       const std::string& outputFolder);

    [[nodiscard]] const CafeWindows& Windows() const { return windows_; }
    // Starts the program; true once its login window shows.
    [[nodiscard]] bool Start();
    // Types the password into the login window and clicks OK; true once the main window shows.
    [[nodiscard]] bool LogIn(const std::string& password);
    // Shows the main window's tab (its item in the View menu).
    [[nodiscard]] bool ShowTab(const std::string& tab) const;
    // Saves the main window alone as a PNG file.
    [[nodiscard]] bool SaveMainWindow(const std::string& file) const;
    // The program's error output (its log is the service's).
    [[nodiscard]] std::string Logs() const;
    std::optional<int> Stop();

private:
    const ProgramFolder& folder_;
    std::string errorFile_;
    CafeWindows windows_;
    CafeProcess program_;
    std::optional<std::string> login_;
    std::optional<std::string> main_;
};
