#include "records/CppSQLite3DB.h"

#include <chrono>
#include <filesystem>
#include <system_error>
#include <thread>

#include "framework/Log.h"
#include "platform/TextCodec.h"
#include "records/ReadConnections.h"
#include "records/RecordsSettings.h"
#include "records/SqliteCall.h"
#include "records/StatementCache.h"

CppSQLite3DB g_localDB;
CppSQLite3DB g_remoteDB;

namespace {

constexpr const char* kCipher = "aes128cbc";

// Read-only connections of one database: enough for the service's requests to read side by
// side, few enough that their page caches stay small.
constexpr size_t kReadConnections = 8;
constexpr int kCheckpointWaitMs = 2000;
// A commit that leaves the log this long copies it into the file (SQLite's own automatic
// checkpoint, without waiting for any read).
constexpr int kCheckpointFrames = 1000;
// Copies what no read still needs, without waiting for any.
constexpr SqlText kPassiveCheckpoint = L"PRAGMA wal_checkpoint(PASSIVE)";

// Every connection of the process is set to the AES-128 codec with the installation's legacy
// layout before it is keyed. The "default:" forms stay in force after the key is used, so a
// later rekey or attach on the connection writes the same format.
void ConfigureCodec(sqlite3* db, const RecordsSettings& settings)
{
    const int cipher = sqlite3mc_cipher_index(kCipher);
    if (cipher < 1 || sqlite3mc_config(db, "default:cipher", cipher) != cipher) {
        RaiseWrapperError(L"The AES-128 codec is not available");
    }
    if (sqlite3mc_config_cipher(db, kCipher, "default:legacy", settings.cipherLegacy) != settings.cipherLegacy ||
        sqlite3mc_config_cipher(db, kCipher, "default:legacy_page_size", settings.cipherLegacyPageSize) !=
            settings.cipherLegacyPageSize) {
        RaiseWrapperError(L"Invalid codec setting CipherLegacy or CipherLegacyPageSize");
    }
}

// Removes a backup's temporary file unless the finished copy was put in place.
class PartialFile {
public:
    explicit PartialFile(std::filesystem::path path) : path_(std::move(path)) { Remove(); }
    ~PartialFile() { Remove(); }
    PartialFile(const PartialFile&) = delete;
    PartialFile& operator=(const PartialFile&) = delete;

    const std::filesystem::path& Path() const { return path_; }

private:
    void Remove() const
    {
        std::error_code ignored;
        std::filesystem::remove(path_, ignored);
        for (const char* suffix : {"-journal", "-wal", "-shm"})
            std::filesystem::remove(std::filesystem::path(path_.native() + suffix), ignored);
    }

    std::filesystem::path path_;
};

} // namespace

CppSQLite3DB::~CppSQLite3DB()
{
    Close();
}

void CppSQLite3DB::Open(const std::wstring& path)
{
    Close();
    SqliteConnection connection = OpenConnection(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    const std::lock_guard lock(mutex_);
    db_ = std::move(connection);
    path_ = path;
    ++changes_;
}

SqliteConnection CppSQLite3DB::OpenConnection(const std::wstring& path, int flags) const
{
    const RecordsSettings settings = LoadRecordsSettings();
    if (!settings.fileProblem.empty()) {
        RaiseWrapperError(settings.fileProblem);
    }
    if (settings.databaseKey.empty()) {
        // An empty key would silently give an unencrypted database.
        RaiseWrapperError(L"No database key is configured");
    }
    if (!settings.CodecSettingsValid()) {
        RaiseWrapperError(L"Invalid codec setting CipherLegacy or CipherLegacyPageSize");
    }
    sqlite3* raw = nullptr;
    const int opened = sqlite3_open_v2(platform::ToUtf8(path).c_str(), &raw, flags, nullptr);
    SqliteConnection connection(raw, [](sqlite3* db) {
        StatementCache::Drop(db);
        sqlite3_close_v2(db);
    });
    if (opened != SQLITE_OK) {
        throw SqliteError(raw, opened);
    }
    ConfigureCodec(raw, settings);
    const int keyed = sqlite3_key(raw, settings.databaseKey.data(), static_cast<int>(settings.databaseKey.size()));
    if (keyed != SQLITE_OK) {
        throw SqliteError(raw, keyed);
    }
    sqlite3_busy_timeout(raw, BusyTimeoutMs(settings));
    return connection;
}

bool CppSQLite3DB::Close()
{
    // The readers close first, so that the writer's close, the last one, folds the log into
    // the file and removes it.
    std::shared_ptr<ReadConnectionPool> readers;
    SqliteConnection closing;
    {
        const std::lock_guard lock(mutex_);
        readers = std::move(readers_);
        closing = std::move(db_);
        path_.clear();
        ++changes_;
    }
    readers.reset();
    closing.reset();
    return true;
}

bool CppSQLite3DB::EnableWriteAheadLog()
{
    const auto lock = LockOperations();
    std::wstring mode;
    try {
        const CppSQLite3Query set = ExecuteQuery(L"PRAGMA journal_mode=WAL");
        mode = set.Eof() ? std::wstring() : set.FieldText(0);
    } catch (const CppSQLite3Exception& error) {
        ReportDatabaseError(error);
    }
    if (mode != L"wal") {
        WriteLog(L"*** ERROR *** The database keeps its rollback journal: no write-ahead log (%s)", mode);
        return false;
    }
    // The hook counts every commit once it is in the log. It takes the place of SQLite's own
    // automatic checkpoint, so it checkpoints as that one does.
    sqlite3_wal_hook(Connection().get(), &CppSQLite3DB::OnLogCommit, this);
    const std::lock_guard guard(mutex_);
    const std::wstring path = path_;
    readers_ = std::make_shared<ReadConnectionPool>(
        [this, path] { return OpenConnection(path, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX); },
        kReadConnections);
    ++changes_;
    return true;
}

int CppSQLite3DB::OnLogCommit(void* database, sqlite3* db, const char* name, int frames)
{
    auto& self = *static_cast<CppSQLite3DB*>(database);
    ++self.changes_;
    if (frames >= kCheckpointFrames) {
        (void)sqlite3_wal_checkpoint(db, name);
    }
    return SQLITE_OK;
}

std::optional<uint64_t> CppSQLite3DB::ChangeStamp() const
{
    if (!UsesWriteAheadLog()) {
        return std::nullopt;
    }
    return changes_.load();
}

std::optional<uint64_t> CppSQLite3DB::ReadStamp() const
{
    if (const std::optional<uint64_t> began = ReadSnapshot::BeganAt(*this)) {
        return began;
    }
    return ChangeStamp();
}

bool CppSQLite3DB::UsesWriteAheadLog() const
{
    return Readers() != nullptr;
}

int CppSQLite3DB::BusyTimeoutMs(const RecordsSettings& settings) const
{
    return settings.busyTimeoutMs > 0 ? settings.busyTimeoutMs : busyTimeoutMs_;
}

std::wstring CppSQLite3DB::Path() const
{
    const std::lock_guard lock(mutex_);
    return path_;
}

std::shared_ptr<ReadConnectionPool> CppSQLite3DB::Readers() const
{
    const std::lock_guard lock(mutex_);
    return readers_;
}

bool CppSQLite3DB::Checkpoint()
{
    return RunCheckpoint(L"PRAGMA wal_checkpoint(TRUNCATE)");
}

bool CppSQLite3DB::RunCheckpoint(SqlText pragma)
{
    if (!UsesWriteAheadLog()) {
        return true;
    }
    const auto lock = LockOperations();
    const SqliteConnection writer = Connection();
    // A read still running is waited for briefly, not for the whole busy time-out: the
    // operations lock is held meanwhile.
    sqlite3_busy_timeout(writer.get(), kCheckpointWaitMs);
    bool done = false;
    try {
        // Columns: busy, log frames, frames copied.
        const CppSQLite3Query result = ExecuteQuery(pragma);
        done = !result.Eof() && result.GetIntField(L"busy") == 0;
    } catch (const CppSQLite3Exception& error) {
        ReportDatabaseError(error);
    }
    sqlite3_busy_timeout(writer.get(), BusyTimeoutMs(LoadRecordsSettings()));
    return done;
}

bool CppSQLite3DB::IsOpen() const
{
    const std::lock_guard lock(mutex_);
    return db_ != nullptr;
}

SqliteConnection CppSQLite3DB::Connection() const
{
    if (const SqliteConnection* snapshot = ReadSnapshot::Current(*this)) {
        return *snapshot;
    }
    SqliteConnection connection;
    {
        const std::lock_guard lock(mutex_);
        connection = db_;
    }
    if (!connection) {
        RaiseWrapperError(L"Database not open");
    }
    return connection;
}

OwnedStatement CppSQLite3DB::Prepare(sqlite3* db, SqlText sql)
{
    const wchar_t* key = sql.LiteralKey();
    if (key != nullptr) {
        if (sqlite3_stmt* kept = StatementCache::Take(db, key))
            return OwnedStatement(kept, StatementFinalizer{key});
    }
    const std::u16string utf16 = platform::ToUtf16(sql.View());
    sqlite3_stmt* raw = nullptr;
    ConnectionLock lock(db);
    const int rc = sqlite3_prepare16_v3(db, utf16.data(), static_cast<int>(utf16.size() * sizeof(char16_t)),
                                        key != nullptr ? SQLITE_PREPARE_PERSISTENT : 0, &raw, nullptr);
    OwnedStatement statement(raw, StatementFinalizer{key});
    if (rc != SQLITE_OK) {
        throw SqliteError(db, rc);
    }
    return statement;
}

CppSQLite3Statement CppSQLite3DB::CompileStatement(SqlText sql)
{
    SqliteConnection connection = Connection();
    OwnedStatement statement = Prepare(connection.get(), sql);
    return CppSQLite3Statement(std::move(connection), std::move(statement));
}

int CppSQLite3DB::Execute(SqlText sql)
{
    return CompileStatement(sql).Execute();
}

CppSQLite3Query CppSQLite3DB::ExecuteQuery(SqlText sql)
{
    SqliteConnection connection = Connection();
    OwnedStatement statement = Prepare(connection.get(), sql);
    if (!statement) {
        RaiseWrapperError(L"Null Virtual Machine pointer");
    }
    const bool eof = StepFirstRow(statement.get());
    return CppSQLite3Query(std::move(connection), std::move(statement), eof);
}

int CppSQLite3DB::ExecuteScalar(SqlText sql)
{
    return CompileStatement(sql).ExecuteScalar();
}

bool CppSQLite3DB::TableExists(std::wstring_view table)
{
    // SQLite's table names ignore ASCII case.
    return ExecuteScalar(L"SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = ? COLLATE NOCASE", table) >
           0;
}

bool CppSQLite3DB::BackupTo(const std::wstring& path)
{
    namespace fs = std::filesystem;
    const fs::path target(platform::ToUtf8(path));
    std::error_code error;
    if (fs::exists(fs::symlink_status(target, error))) {
        return false;
    }
    // What a read still holds in the log is copied by the backup itself.
    const bool logged = UsesWriteAheadLog();
    (void)RunCheckpoint(kPassiveCheckpoint);
    const SqliteConnection source = logged ? OpenConnection(Path(), SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX) : Connection();
    const PartialFile partial(fs::path(target.native() + ".part"));
    {
        CppSQLite3DB copy;
        copy.Open(platform::FromUtf8(partial.Path().native()));
        const SqliteConnection destination = copy.Connection();
        sqlite3* db = destination.get();
        sqlite3_backup* backup = sqlite3_backup_init(db, "main", source.get(), "main");
        if (!backup) {
            // Among others: the target is keyed with another codec or page size.
            ConnectionLock lock(db);
            throw SqliteError(db, sqlite3_errcode(db));
        }
        constexpr int kMaxAttempts = 240; // a minute of 250 ms pauses
        int rc = SQLITE_OK;
        for (int attempt = 1;; ++attempt) {
            rc = sqlite3_backup_step(backup, -1);
            if ((rc != SQLITE_OK && rc != SQLITE_BUSY && rc != SQLITE_LOCKED) || attempt == kMaxAttempts) {
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
        }
        const int finished = sqlite3_backup_finish(backup);
        if (rc != SQLITE_DONE || finished != SQLITE_OK) {
            ConnectionLock lock(db);
            throw SqliteError(db, rc != SQLITE_DONE ? rc : finished);
        }
        // The copied first page names the source's log mode: the copy is one file of its own.
        (void)copy.ExecuteQuery(L"PRAGMA journal_mode=DELETE");
        copy.Close();
    }
    (void)RunCheckpoint(kPassiveCheckpoint);
    fs::rename(partial.Path(), target, error);
    return !error;
}
