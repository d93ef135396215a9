#pragma once
// One café PC of the test: its X display, its program folder with the café PC's program, and
// that program's two parts in the PC's place: the service part (as the PC's service manager runs
// it) and the desktop part on the PC's display. What the PC shows is seen on its screen, and its
// member acts on its windows as a member does.
#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "cafe/CafeDisplay.h"
#include "cafe/CafeNetwork.h"
#include "cafe/CafeProcess.h"
#include "cafe/CafeWindows.h"
#include "framework/support/ServiceProgram.h"

class OtherClient;

class CafePc {
public:
    CafePc(int index, const CafeNetwork& network, const std::string& outputFolder);
    ~CafePc();
    CafePc(const CafePc&) = delete;
    CafePc& operator=(const CafePc&) = delete;

    [[nodiscard]] const std::string& Name() const { return name_; }
    [[nodiscard]] const std::string& Address() const { return address_; }
    [[nodiscard]] const CafeDisplay& Display() const { return display_; }
    // Starts the PC's desktop and both parts of its program; true once the lock screen is up.
    [[nodiscard]] bool Start();
    // The lock screen is up: it holds the keyboard and covers the screen.
    [[nodiscard]] bool Locked();
    // Waits until the PC is locked (or unlocked, for false).
    [[nodiscard]] bool BecomesLocked(bool locked, std::chrono::milliseconds limit);
    // The member's login typed on the lock screen; true once it let the screen go.
    [[nodiscard]] bool LogIn(const std::string& account, const std::string& password);
    // The product's first line of the order dialog (opened with the session panel's Order
    // button), increased to the count and given; true once the program said it was taken. The
    // dialog's picture, with the line, is saved to the file.
    [[nodiscard]] bool Order(int count, const std::string& picture) const;
    // The titles of the PC's windows, for a failure's message.
    [[nodiscard]] std::vector<std::string> Titles() const { return windows_.Titles(); }
    // The program's log and the parts' error output.
    [[nodiscard]] std::string Logs() const;
    // Both parts ended (the desktop part as its session's end ends it); the service part's exit
    // code, or nothing when either had to be killed.
    std::optional<int> Stop();

private:
    [[nodiscard]] DialogLayout Dialog(int id) const;

    std::string name_;
    std::string address_;
    CafeDisplay display_;
    CafeWindows windows_;
    ProgramFolder folder_;
    std::string serviceOutput_;
    std::string desktopOutput_;
    CafeProcess service_;
    CafeProcess desktop_;
    std::unique_ptr<OtherClient> screen_;
};
