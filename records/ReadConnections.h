#pragma once
// Read-only connections beside a database's one writer connection, for reads that need not
// queue behind the writer. They are used only while the database runs with its write-ahead
// log, where a reader never blocks the writer nor waits for it.
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "records/SqliteHandle.h"

class CppSQLite3DB;

class ReadConnectionPool {
public:
    using Opener = std::function<SqliteConnection()>;

    // opener makes one keyed read-only connection; at most capacity are open at once.
    ReadConnectionPool(Opener opener, size_t capacity);
    ReadConnectionPool(const ReadConnectionPool&) = delete;
    ReadConnectionPool& operator=(const ReadConnectionPool&) = delete;

    // An idle connection, a new one while fewer than capacity are open, else the next one
    // given back; null when none can be opened.
    [[nodiscard]] SqliteConnection Take();
    // A connection that failed is dropped instead of kept.
    void Give(SqliteConnection connection, bool healthy);

private:
    Opener opener_;
    size_t capacity_;
    std::mutex lock_;
    std::condition_variable returned_;
    std::vector<SqliteConnection> idle_;
    size_t open_ = 0;
};

// The reads of one request, made in one snapshot on a read-only connection of the database:
// while it is alive, the database's operations on this thread read through that connection
// without the operations lock. The connection is taken, and the snapshot begins, at the first
// operation: a request answered from memory takes none. A change attempted meanwhile fails
// (the connection is read-only). Without the write-ahead log, or inside another snapshot, it
// changes nothing.
class ReadSnapshot {
public:
    explicit ReadSnapshot(CppSQLite3DB& db);
    ReadSnapshot(const ReadSnapshot&) = delete;
    ReadSnapshot& operator=(const ReadSnapshot&) = delete;
    ~ReadSnapshot();

    // Ends the snapshot early; later operations on this thread use the writer connection.
    void End();

    // The connection of the snapshot this thread holds on the database, which begins now if it
    // has not yet; null outside one, or when none could be taken.
    [[nodiscard]] static const SqliteConnection* Current(const CppSQLite3DB& db);
    // The database's change count when this thread's snapshot on it began; none before that.
    [[nodiscard]] static std::optional<uint64_t> BeganAt(const CppSQLite3DB& db);

private:
    bool Begin();
    void Leave(bool healthy);

    CppSQLite3DB* db_ = nullptr;
    std::shared_ptr<ReadConnectionPool> pool_;
    SqliteConnection connection_;
    uint64_t began_ = 0;
};
