#pragma once
// One café PC of the test: its X display, its program folder and the client core running in
// the PC's network, driven line by line (see programs/ClientCore.cpp).
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cafe/CafeDisplay.h"
#include "cafe/CafeNetwork.h"
#include "cafe/CafeProcess.h"
#include "framework/support/ServiceProgram.h"

class CafePc {
public:
    CafePc(int index, const CafeNetwork& network, const std::string& outputFolder);

    [[nodiscard]] const std::string& Name() const { return name_; }
    [[nodiscard]] const std::string& Address() const { return address_; }
    [[nodiscard]] const CafeDisplay& Display() const { return display_; }
    // Starts the PC's desktop and its client core; false when the core did not say so in time.
    [[nodiscard]] bool Start();
    // Sends the request and gives its answer line without the word ("1 <reply>"), or nothing.
    [[nodiscard]] std::optional<std::string> Request(const std::string& line);
    // How often the line came so far (what was already sent is read first).
    [[nodiscard]] int Seen(const std::string& line);
    // Waits until the line came more often than the count.
    [[nodiscard]] bool WaitFor(const std::string& line, int count, std::chrono::milliseconds limit);
    // The lock screen as the client core reports it.
    [[nodiscard]] bool Locked();
    // The client core's own log and its error output.
    [[nodiscard]] std::string Logs() const;
    std::optional<int> Stop();

private:
    void Drain(std::chrono::milliseconds limit);

    std::string name_;
    std::string address_;
    CafeDisplay display_;
    ProgramFolder folder_;
    std::string errorFile_;
    CafeProcess core_;
    std::vector<std::string> lines_;
};
