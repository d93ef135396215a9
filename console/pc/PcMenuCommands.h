#pragma once
// The PC tab's commands on the selected PCs without windows: their ids, when each may run for
// the selection, which PCs take a prepaid session, and the values of the quick buttons and
// the minutes and money edits.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The commands of the PC list's context menu.
enum PcMenuCommand : unsigned {
    kDeletePcs = 32772,
    kCheckOut = 32782,
    kStartPostpaid = 32792,
    kWakeOnLan = 32793,
    kShutdown = 32794,
    kReboot = 32795,
    kLogoff = 32796,
    kRemoteControl = 32798,
    kRemoteMonitor = 32799,
    kStartMember = 32807,
    kOrders = 32815,
    kStartAdmin = 32823,
    kExitClient = 32824,
    kUpdateClient = 32831,
    kBonusTime = 32833,
    kMoveClient = 32835,
    kShowLogArea = 32839,
    kShowProcesses = 32841,
    kStartFree = 32849,
    kStartPrepaid = 32865,
    // The "PC Group" sub-menu: one item per PC group, at most ten.
    kFirstGroupItem = 2025,
    kLastGroupItem = 2034,
};

// What the enabling rules look at. status is the one selected row's status as its text shows
// it (StatusFromText); the addresses are those of the rows' IP Address column.
struct PcSelection {
    int count = 0;
    int status = 0;
    bool ownAddress = false;      // the one selected row is this PC
    bool firstOwnAddress = false; // the first selected row is this PC
    bool accountEmpty = true;     // the one selected row has no account logged in
    bool admin = false;           // the operator is of the group Admin
};

// Whether the command (a menu command or one of the tab's session buttons) may run; ids the
// rules do not name may always run.
[[nodiscard]] bool IsPcCommandEnabled(unsigned id, const PcSelection& selection);

// The status code a status text shows, each text compared with its translation; 0 for any
// other text ("Offline").
[[nodiscard]] int StatusFromText(const std::wstring& text);

// A PC whose status lets it take a session limited by time or money (a running limited
// session is extended); the same rule greys the buttons for one selected PC.
[[nodiscard]] bool TakesLimitedSession(int status);

// A quick-button setting's first six values, empty parts skipped.
inline constexpr size_t kQuickButtonsPerKind = 6;
[[nodiscard]] std::vector<std::wstring> QuickButtonValues(std::wstring_view setting);

// The minutes or the money a button or edit text starts with ("60 Min", "5.00 $"); none when
// it does not start with a number within range (a whole number of minutes up to the tariff's
// limit, money up to the records' limit, both above 0).
[[nodiscard]] std::optional<int> LimitMinutes(std::wstring_view text);
[[nodiscard]] std::optional<float> LimitMoney(std::wstring_view text);
