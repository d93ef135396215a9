#pragma once
// The cashier console program on the console's display: the server's program (the service's
// folder, with the console's resources added), run on the server machine under the console's
// host name, and logged in through its login window as the operator would.
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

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
    // On the member tab, as the operator does it: a new member (New), its first password (the
    // list's Change Password), a top-up of the amount (Top-Up); each confirmed by the console.
    [[nodiscard]] bool AddMember(const std::string& account, const std::string& password) const;
    [[nodiscard]] bool TopUp(const std::string& account, const std::string& amount) const;
    // On the order tab: the first PC's lines confirmed (Confirm) and paid with the sum.
    [[nodiscard]] bool TakeOrderPayment(const std::string& paid) const;
    // On the PC tab, as the operator does it: the PC list's row right-clicked (the list shows the
    // PCs by address, from 0) and the item of its context menu chosen, a sub-menu's item after
    // the sub-menu's text ({"Remote Control", "Remote Monitor"}).
    [[nodiscard]] bool RunPcMenu(int row, const std::vector<std::string>& item) const;
    // Checks the row's PC out from its context menu, taking the figures its dialog shows.
    [[nodiscard]] bool CheckOut(int row) const;
    // Saves the main window alone as a PNG file.
    [[nodiscard]] bool SaveMainWindow(const std::string& file) const;
    // The program's error output (its log is the service's).
    [[nodiscard]] std::string Logs() const;
    std::optional<int> Stop();

private:
    [[nodiscard]] DialogLayout Dialog(int id) const;
    [[nodiscard]] MenuLayout Menu(int id) const;
    // The dialog of the title once it shows, and where its template lies.
    [[nodiscard]] std::optional<std::pair<std::string, Placement>>
    OpenedDialog(const std::string& title, const DialogLayout& layout) const;
    // Answers the console's message box about what the dialog did, and waits for both to close.
    [[nodiscard]] bool Acknowledge(const std::string& dialog) const;
    // Clicks the dialog's OK until it closes, answering each message it shows first.
    [[nodiscard]] bool Confirm(const std::string& dialog, const Placement& place, const DialogLayout& layout) const;
    // What the action on a list's first row opens, trying again while the list is not filled.
    [[nodiscard]] std::optional<std::pair<std::string, Placement>>
    OpenFromList(const std::function<bool()>& open, const std::string& title,
                 const DialogLayout& layout) const;
    // The member tab listing the member alone.
    [[nodiscard]] bool FindMember(const std::string& account) const;

    const ProgramFolder& folder_;
    std::string errorFile_;
    CafeWindows windows_;
    CafeProcess program_;
    std::optional<std::string> login_;
    std::optional<std::string> main_;
    // The main window's tabs.
    Placement page_;
};
