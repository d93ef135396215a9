#include "records/ReadConnections.h"

#include <utility>

#include "records/CppSQLite3DB.h"

namespace {

struct ThreadSnapshot {
    const CppSQLite3DB* db = nullptr;
    const SqliteConnection* connection = nullptr;
};
thread_local ThreadSnapshot t_snapshot;

} // namespace

ReadConnectionPool::ReadConnectionPool(Opener opener, size_t capacity)
    : opener_(std::move(opener)), capacity_(capacity)
{
}

SqliteConnection ReadConnectionPool::Take()
{
    std::unique_lock lock(lock_);
    returned_.wait(lock, [&] { return !idle_.empty() || open_ < capacity_; });
    if (!idle_.empty()) {
        SqliteConnection connection = std::move(idle_.back());
        idle_.pop_back();
        return connection;
    }
    ++open_;
    lock.unlock();
    SqliteConnection opened;
    try {
        opened = opener_();
    } catch (const CppSQLite3Exception& error) {
        ReportDatabaseError(error);
    }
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
    if (t_snapshot.db != nullptr)
        return;
    pool_ = db.Readers();
    if (!pool_)
        return;
    connection_ = pool_->Take();
    if (!connection_)
        return;
    t_snapshot = {&db, &connection_};
    db_ = &db;
    try {
        db.Execute(L"BEGIN");
    } catch (const CppSQLite3Exception& error) {
        ReportDatabaseError(error);
        t_snapshot = {};
        db_ = nullptr;
        pool_->Give(std::move(connection_), false);
    }
}

ReadSnapshot::~ReadSnapshot()
{
    End();
}

void ReadSnapshot::End()
{
    if (db_ == nullptr)
        return;
    bool healthy = true;
    try {
        db_->Execute(L"COMMIT");
    } catch (const CppSQLite3Exception& error) {
        ReportDatabaseError(error);
        healthy = false;
    }
    t_snapshot = {};
    db_ = nullptr;
    pool_->Give(std::move(connection_), healthy);
    pool_.reset();
}

const SqliteConnection* ReadSnapshot::Current(const CppSQLite3DB& db)
{
    return t_snapshot.db == &db ? t_snapshot.connection : nullptr;
}
