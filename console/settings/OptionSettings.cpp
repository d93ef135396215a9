/*
 * Moves the option settings between a struct and two stores, a configuration table and an ini
 * file. One array pairs each table key with the struct member it belongs to, so reading and
 * writing walk the same list and agree on the keys. The sound and backup checks are separate calls
 * that return a message or nothing; writing runs neither, so a caller has to run them first.
 */
#include "console/settings/OptionSettings.h"

#include <filesystem>
#include <string_view>
#include <variant>

#include "platform/IniFile.h"
#include "records/ConfigEntries.h"
#include "records/CppSQLite3DB.h"
#include "records/GroupInfo.h"
#include "records/RecordLine.h"

namespace {

// The type of the member pointer picks the conversion: an int member is stored as decimal text, a
// string member as its own text. A new table setting needs its member and one row in the array
// below.
struct ConfigKey {
    const wchar_t* key;
    std::variant<int OptionSettings::*, std::wstring OptionSettings::*> field;
};

// In the order the keys are stored.
const ConfigKey kConfigKeys[] = {
    {L"CheckTimeEnd", &OptionSettings::checkTimeEnd},
    {L"TimeEndMin", &OptionSettings::timeEndMin},
    {L"TimeEndMessage", &OptionSettings::timeEndMessage},
    {L"MaxDisconnectTimeMin", &OptionSettings::maxDisconnectTimeMin},
    {L"HideGameDisk", &OptionSettings::hideGameDisk},
    {L"AfterCheckOut", &OptionSettings::afterCheckOut},
    {L"CheckTimeIdle", &OptionSettings::checkTimeIdle},
    {L"TimeIdleMin", &OptionSettings::timeIdleMin},
    {L"CheckNotifyLogin", &OptionSettings::checkNotifyLogin},
    {L"CheckNotifyLogout", &OptionSettings::checkNotifyLogout},
    {L"CheckNotifyWarning", &OptionSettings::checkNotifyWarning},
    {L"NotifyLoginPath", &OptionSettings::notifyLoginPath},
    {L"NotifyLogoutPath", &OptionSettings::notifyLogoutPath},
    {L"NotifyWarningPath", &OptionSettings::notifyWarningPath},
    {L"AutoBackupDB", &OptionSettings::autoBackupDb},
    {L"AutoDeleteBackupDB", &OptionSettings::autoDeleteBackupDb},
    {L"DeleteBackupDBAfter", &OptionSettings::deleteBackupDbAfter},
    {L"GraphicalColumn", &OptionSettings::graphicalColumn},
    {L"GraphicalRow", &OptionSettings::graphicalRow},
};

// The texts kept with their line ends encoded.
bool IsMultiLine(const ConfigKey& entry)
{
    // Compared as a string_view, since == on two plain pointers would compare addresses and not
    // the characters.
    return std::wstring_view(entry.key) == L"TimeEndMessage";
}

// Ties a notification's switch and path to its default sound and refusal text, so that one loop
// can check them all.
struct Notification {
    int OptionSettings::*check;
    std::wstring OptionSettings::*path;
    const wchar_t* defaultFile;
    const wchar_t* missingMessage;
};

const Notification kNotifications[] = {
    {&OptionSettings::checkNotifyLogin, &OptionSettings::notifyLoginPath, L"Windows Logon Sound.wav",
     L"The sound file for client login does not exist!"},
    {&OptionSettings::checkNotifyLogout, &OptionSettings::notifyLogoutPath, L"Windows Logoff Sound.wav",
     L"The sound file for client logout does not exist!"},
    {&OptionSettings::checkNotifyWarning, &OptionSettings::notifyWarningPath, L"notify.wav",
     L"The sound file for client warning does not exist!"},
};

constexpr const wchar_t* kIniSection = L"Config";

} // namespace

OptionSettings ReadOptionSettings(CppSQLite3DB& db, const std::wstring& iniFile)
{
    OptionSettings settings;
    for (const ConfigKey& entry : kConfigKeys) {
        GroupInfo stored;
        // A failed read is treated like an absent row: the member keeps its initial value and the
        // loop goes on.
        if (db.ConfigGetByKey(entry.key, stored) != 1 || stored.id == -1)
            continue;
        if (const auto* number = std::get_if<int OptionSettings::*>(&entry.field))
            settings.*(*number) = ReadIntField(stored.desc);
        else
            settings.*std::get<std::wstring OptionSettings::*>(entry.field) =
                IsMultiLine(entry) ? DecodeLineEnds(stored.desc) : stored.desc;
    }
    // Any number but 0 turns the log on. The fallbacks 1 and 30 repeat the struct's own initial
    // values and should change together with them.
    settings.saveLog = platform::ReadIniInt(iniFile, kIniSection, L"SaveLog", 1) != 0;
    settings.saveLogDays = platform::ReadIniInt(iniFile, kIniSection, L"SaveLogDays", 30);
    return settings;
}

std::optional<std::wstring> PrepareNotificationSounds(OptionSettings& settings, const OptionSettings& stored,
                                                      const std::wstring& programFolder)
{
    for (const Notification& notification : kNotifications) {
        // A notification switched off keeps its path unchecked, even when the file is gone.
        if (settings.*notification.check == 0)
            continue;
        std::wstring& path = settings.*notification.path;
        // With the program folder C:\App, the warning sound becomes C:\App\Sounds\notify.wav.
        const std::wstring defaultPath =
            (std::filesystem::path(programFolder) / "Sounds" / notification.defaultFile).wstring();
        if (path.empty())
            path = defaultPath;
        if (path == defaultPath || path == stored.*notification.path)
            continue; // the program's own sound or the service's, not looked for on this PC
        // With an error_code the test returns false instead of throwing, so a path that cannot be
        // reached is reported as a missing file. A folder is refused as well. Default paths filled
        // in for earlier notifications stay in settings after a refusal.
        std::error_code error;
        if (!std::filesystem::is_regular_file(std::filesystem::path(path), error))
            return notification.missingMessage;
    }
    return std::nullopt;
}

std::optional<std::wstring> CheckBackupDays(const OptionSettings& settings)
{
    // The days matter only when both switches are on; with either one off, 0 days is accepted.
    if (settings.autoBackupDb != 0 && settings.autoDeleteBackupDb != 0 && settings.deleteBackupDbAfter < 1)
        return L"Database deletion days is not valid!";
    return std::nullopt;
}

bool WriteOptionSettings(CppSQLite3DB& db, const std::wstring& iniFile, const OptionSettings& settings)
{
    // The ini values go first, so they are written even when the table refuses a key further down.
    platform::WriteIniString(iniFile, kIniSection, L"SaveLog", settings.saveLog ? L"1" : L"0");
    platform::WriteIniString(iniFile, kIniSection, L"SaveLogDays", std::to_wstring(settings.saveLogDays));
    for (const ConfigKey& entry : kConfigKeys) {
        std::wstring value;
        if (const auto* number = std::get_if<int OptionSettings::*>(&entry.field))
            value = std::to_wstring(settings.*(*number));
        else
            value = settings.*std::get<std::wstring OptionSettings::*>(entry.field);
        // IsMultiLine decides here and in ReadOptionSettings, so a text encoded on writing is also
        // decoded on reading.
        if (IsMultiLine(entry))
            value = EncodeLineEnds(value);
        // Each key is updated by its own call and nothing is rolled back; a repeated call starts
        // again from the first key.
        if (db.ConfigUpdate(entry.key, value) != 1)
            return false;
    }
    return true;
}
