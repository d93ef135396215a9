/*
 * Lends read-only connections to threads and binds one to the current thread while a snapshot
 * lives. The constructor only notes the snapshot in a thread-local pointer; the first call of
 * Current takes a connection from the pool, notes the change count and runs BEGIN. End runs COMMIT
 * and gives the connection back, healthy or not. Since the pointer belongs to one thread, a
 * snapshot must be begun and ended on the thread that made it.
 */
#include "records/ReadConnections.h"

#include <utility>

#include "records/CppSQLite3DB.h"

namespace {

// The snapshot this thread holds, begun or not.
thread_local ReadSnapshot* t_snapshot = nullptr;

} // namespace

ReadConnectionPool::ReadConnectionPool(Opener opener, size_t capacity)
    : opener_(std::move(opener)), capacity_(capacity)
{
}

SqliteConnection ReadConnectionPool::Take()
{
    std::unique_lock lock(lock_);
    // open_ counts idle and lent connections together. With capacity 2 and both lent, the caller
    // sleeps here until Give returns one or frees a slot.
    returned_.wait(lock, [&] { return !idle_.empty() || open_ < capacity_; });
    if (!idle_.empty()) {
        SqliteConnection connection = std::move(idle_.back());
        idle_.pop_back();
        return connection;
    }
    // The slot is claimed before unlocking, so threads opening at the same time cannot exceed the
    // capacity, and a slow opening holds up nobody else.
    ++open_;
    lock.unlock();
    SqliteConnection opened;
    try {
        opened = opener_();
    } catch (const CppSQLite3Exception& error) {
        ReportDatabaseError(error);
    }
    // A failed opening frees its slot again and wakes one waiter, which may then try to open its
    // own.
    if (!opened) {
        const std::lock_guard relock(lock_);
        --open_;
        returned_.notify_one();
    }
    return opened;
}

void ReadConnectionPool::Give(SqliteConnection connection, bool healthy)
{
    {
        const std::lock_guard lock(lock_);
        if (healthy) {
            idle_.push_back(std::move(connection));
        } else {
            --open_;
        }
    }
    returned_.notify_one();
    // A dropped connection closes here, outside the pool's lock.
}

ReadSnapshot::ReadSnapshot(CppSQLite3DB& db)
{
    // A nested snapshot keeps db_ null, so its End does nothing and the outer one stays in force.
    if (t_snapshot != nullptr)
        return;
    pool_ = db.Readers();
    if (!pool_)
        return;
    db_ = &db;
    t_snapshot = this;
}

ReadSnapshot::~ReadSnapshot()
{
    End();
}

bool ReadSnapshot::Begin()
{
    connection_ = pool_->Take();
    if (!connection_) {
        // Leave also clears db_, so a snapshot that failed to begin is over for good: Current
        // gives null from then on instead of trying again.
        Leave(false);
        return false;
    }
    // Counted before the snapshot begins: a change it may miss is one counted later.
    began_ = db_->changes_.load();
    try {
        // connection_ is already set here, so a call of Current made by this operation returns it
        // and does not enter Begin a second time.
        db_->Execute(L"BEGIN");
    } catch (const CppSQLite3Exception& error) {
        ReportDatabaseError(error);
        Leave(false);
        return false;
    }
    return true;
}

void ReadSnapshot::End()
{
    if (db_ == nullptr)
        return;
    bool healthy = true;
    if (connection_) {
        try {
            // Must run before Leave, while Current still leads to the connection that holds the
            // transaction. After a failed COMMIT the connection is dropped, not lent again.
            db_->Execute(L"COMMIT");
        } catch (const CppSQLite3Exception& error) {
            ReportDatabaseError(error);
            healthy = false;
        }
    }
    Leave(healthy);
}

void ReadSnapshot::Leave(bool healthy)
{
    t_snapshot = nullptr;
    db_ = nullptr;
    if (connection_)
        pool_->Give(std::move(connection_), healthy);
    pool_.reset();
}

const SqliteConnection* ReadSnapshot::Current(const CppSQLite3DB& db)
{
    ReadSnapshot* snapshot = t_snapshot;
    if (snapshot == nullptr || snapshot->db_ != &db)
        return nullptr;
    if (!snapshot->connection_ && !snapshot->Begin())
        return nullptr;
    return &snapshot->connection_;
}

std::optional<uint64_t> ReadSnapshot::BeganAt(const CppSQLite3DB& db)
{
    const ReadSnapshot* snapshot = t_snapshot;
    if (snapshot == nullptr || snapshot->db_ != &db || !snapshot->connection_)
        return std::nullopt;
    return snapshot->began_;
}
