#pragma once
// The settings the settings sheet edits: the café-wide ones of the configuration table, which
// reach the service and every client PC, and the console's own log settings in its ini file.
#include <functional>
#include <optional>
#include <string>

class CppSQLite3DB;

struct OptionSettings {
    // General
    int autoBackupDb = 0;
    int autoDeleteBackupDb = 0;
    int deleteBackupDbAfter = 30;
    int graphicalColumn = 10;
    int graphicalRow = 30;
    bool saveLog = true;
    int saveLogDays = 30;
    // Client
    int checkTimeEnd = 1;
    int timeEndMin = 10;
    std::wstring timeEndMessage =
        L"Your time is about to finish. Please save your work if you are going to leave "
        L"yet or tell operator that you would like to stay longer.";
    int maxDisconnectTimeMin = 30;
    int checkTimeIdle = 1;
    int timeIdleMin = 10;
    int hideGameDisk = 0;
    int afterCheckOut = 0; // 0 nothing, 1 log off, 2 reboot, 3 shut down, 4 end the user's programs
    // Notification
    int checkNotifyLogin = 0;
    std::wstring notifyLoginPath;
    int checkNotifyLogout = 0;
    std::wstring notifyLogoutPath;
    int checkNotifyWarning = 0;
    std::wstring notifyWarningPath;
};

// The bounds of the numbers, so that no value breaks the PC tab's view or the clients' timers.
struct NumberBounds {
    int low;
    int high;
};
inline constexpr NumberBounds kGraphicalBounds{1, 100};
inline constexpr NumberBounds kMinuteBounds{1, 10080};
inline constexpr NumberBounds kDayBounds{0, 3650};

// The stored values over the defaults (a key without a row keeps its default), and the two
// values of the local ini file.
OptionSettings ReadOptionSettings(CppSQLite3DB& db, const std::wstring& iniFile);

// Why the notification sounds cannot be stored (login, logout, then warning), none when they
// can: a checked notification with an empty path takes the default sound of the program folder;
// a path typed or chosen on this PC (neither the default nor the stored one, which may be on the
// server's PC) is refused when no file is there.
std::optional<std::wstring> PrepareNotificationSounds(OptionSettings& settings, const OptionSettings& stored,
                                                      const std::wstring& programFolder);
// The refusal of deleting backups after less than a day, none when the days are fine.
std::optional<std::wstring> CheckBackupDays(const OptionSettings& settings);

// Writes the ini values and every key of the table; false at the first key the store refused
// (the keys before it are stored).
bool WriteOptionSettings(CppSQLite3DB& db, const std::wstring& iniFile, const OptionSettings& settings);
