// The shared settings of the whole café: key/value rows of table_config.
#include "records/ConfigEntries.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "framework/Log.h"
#include "platform/AsciiCase.h"
#include "records/CppSQLite3DB.h"
#include "records/DataOperation.h"
#include "records/RecordLine.h"
#include "records/GroupInfo.h"
#include "records/LocalOperation.h"

namespace {

struct ConfigDefault {
    const wchar_t* key;
    std::wstring value;
};

// In the order in which they are created.
std::vector<ConfigDefault> ConfigDefaults()
{
    // The sound paths are stored as full paths when their rows are first created; later starts
    // skip existing rows, so they do not follow the program to another folder.
    const std::wstring sounds = GetExeFolder() + L"/Sounds/";
    return {
        {L"TimeButtonSetting", L"30,60,90,120,150,180"},
        {L"MoneyButtonSetting", L"5,10,15,20,25,30"},
        {L"MaxDisconnectTimeMin", L"30"},
        {L"CheckTimeEnd", L"1"},
        {L"TimeEndMin", L"10"},
        {L"TimeEndMessage", L"Your time is about to finish. Please save your work if you are going to leave yet or "
                            L"tell operator that you would like to stay longer."},
        {L"HideGameDisk", L"0"},
        {L"AfterCheckOut", L"0"},
        {L"CheckTimeIdle", L"1"},
        {L"TimeIdleMin", L"10"},
        {L"CheckNotifyLogin", L"0"},
        {L"NotifyLoginPath", sounds + L"Windows Logon Sound.wav"},
        {L"CheckNotifyLogout", L"0"},
        {L"NotifyLogoutPath", sounds + L"Windows Logoff Sound.wav"},
        {L"CheckNotifyWarning", L"0"},
        {L"NotifyWarningPath", sounds + L"notify.wav"},
        {L"AutoBackupDB", L"0"},
        {L"AutoDeleteBackupDB", L"0"},
        {L"DeleteBackupDBAfter", L"30"},
        {L"GraphicalColumn", L"10"},
        {L"GraphicalRow", L"30"},
    };
}

} // namespace

// Adds the missing rows and leaves existing ones with the values they have, so it can run at every
// start. A new setting needs an entry in ConfigDefaults: without a row, ConfigUpdate has nothing
// to change.
int CppSQLite3DB::SeedConfigDefaults()
{
    return RunLocalOperation([this] {
        // The first error ends the walk; the keys after it are added at the next start.
        for (const ConfigDefault& entry : ConfigDefaults()) {
            if (ExecuteScalar(L"SELECT count(*) FROM table_config WHERE config_key = ?", entry.key) > 0) {
                continue;
            }
            CppSQLite3Statement insert =
                CompileStatement(L"INSERT INTO table_config (config_key, config_value) VALUES (?, ?)");
            insert.BindText(1, entry.key);
            insert.BindText(2, entry.value);
            insert.Execute();
        }
        return 1;
    });
}

// Returns 1 on the local path even when no row has the key, so success does not prove that a value
// was stored.
int CppSQLite3DB::ConfigUpdate(const std::wstring& key, const std::wstring& value)
{
    if (IsRemote()) {
        return RemoteChange(L"configupdate", RemoteArguments().Text(key).Text(value).Operator(), nullptr);
    }
    // Only the rows created at database start can change: a key without a row adds nothing.
    const auto lock = LockOperations();
    return RunLocalOperation([&] {
        // The placeholders run value first, then key, the reverse of the method's parameters.
        CppSQLite3Statement update = CompileStatement(L"UPDATE table_config SET config_value = ? WHERE config_key = ?");
        update.BindText(1, value);
        update.BindText(2, key);
        update.Execute();
        return 1;
    });
}

// Locally 1 means found and 0 means no such row, in which case entry keeps what it held. Callers
// compare with 1, so that a failed read is not taken for a value.
int CppSQLite3DB::ConfigGetByKey(const std::wstring& key, GroupInfo& entry)
{
    if (IsRemote()) {
        return RemoteGetRecord(L"configgetbykey", RemoteArguments().Text(key), entry, ParseGroupInfo);
    }
    const auto lock = LockOperations();
    return RunLocalOperation([&] {
        CppSQLite3Statement select =
            CompileStatement(L"SELECT config_id, config_key, config_value FROM table_config WHERE config_key = ?");
        select.BindText(1, key);
        const CppSQLite3Query row = select.ExecuteQuery();
        if (row.Eof()) {
            return 0;
        }
        // The generic GroupInfo record carries the setting: the key goes into name and the value
        // into desc, which is where the readers below take it from.
        entry.id = row.GetIntField(L"config_id");
        entry.name = row.GetStringField(L"config_key");
        entry.desc = row.GetStringField(L"config_value");
        return 1;
    });
}

// The fallback covers a missing row or a failed read, not bad text: a row holding "abc" gives 0
// even when the fallback is 30.
int ReadConfigInt(CppSQLite3DB& db, const std::wstring& key, int fallback)
{
    GroupInfo entry;
    if (db.ConfigGetByKey(key, entry) != 1) {
        return fallback;
    }
    return ReadIntField(entry.desc);
}

std::optional<std::vector<std::optional<std::wstring>>> ReadConfigTexts(CppSQLite3DB& db,
                                                                     std::span<const std::wstring_view> keys)
{
    // One slot for each requested key, at the same position. An unset slot means no row was met
    // yet, which differs from a row whose value is empty.
    std::vector<std::optional<std::wstring>> values(keys.size());
    const auto lock = db.LockOperations();
    const int read = RunLocalOperation([&] {
        CppSQLite3Query row = db.ExecuteQuery(L"SELECT config_key, config_value FROM table_config ORDER BY config_id");
        for (; !row.Eof(); row.NextRow()) {
            const std::wstring key = row.GetStringField(L"config_key");
            // The walk goes on after a match, so a key requested twice fills both its slots. Rows
            // come in config_id order and a filled slot is not overwritten, so the lowest id wins.
            for (size_t i = 0; i < keys.size(); ++i) {
                if (!values[i] && platform::EqualsAsciiNoCase(key, keys[i]))
                    values[i] = row.GetStringField(L"config_value");
            }
        }
        return 1;
    });
    // A failure partway may leave some slots filled. They are dropped, or the caller would take
    // the unread keys for keys without a row.
    if (read != 1)
        return std::nullopt;
    return values;
}

// A failed read gives none just as a missing row does; ReadConfigTexts is the one that tells the
// two apart.
std::optional<std::wstring> ReadConfigText(const std::wstring& key)
{
    GroupInfo entry;
    if (g_localDB.ConfigGetByKey(key, entry) != 1)
        return std::nullopt;
    return entry.desc;
}

std::wstring EncodeLineEnds(std::wstring_view text)
{
    std::wstring encoded;
    for (size_t i = 0; i < text.size(); ++i) {
        const wchar_t c = text[i];
        if (c == L'\r' || c == L'\n') {
            encoded += L"\\n";
            // The LF of a CR LF pair is skipped, so the pair counts as one line end; two LFs in a
            // row still give two.
            if (c == L'\r' && i + 1 < text.size() && text[i + 1] == L'\n')
                ++i;
        } else if (c == L'\\') {
            // Without the doubling, a path such as C:\new would decode with a line end after the
            // colon.
            encoded += L"\\\\";
        } else {
            encoded += c;
        }
    }
    return encoded;
}

// Works from left to right and consumes each pair whole, so two backslashes followed by n give a
// backslash and an n, not a line end. Line ends come back as LF alone, whichever form was encoded.
std::wstring DecodeLineEnds(std::wstring_view text)
{
    std::wstring decoded;
    for (size_t i = 0; i < text.size(); ++i) {
        // The length is tested before the next character is read, so a single backslash at the end
        // of the text is copied as it is.
        if (text[i] == L'\\' && i + 1 < text.size() && (text[i + 1] == L'n' || text[i + 1] == L'\\')) {
            decoded += text[i + 1] == L'n' ? L'\n' : L'\\';
            ++i;
        } else {
            decoded += text[i];
        }
    }
    return decoded;
}
