#pragma once
// Handle types of the database classes, without SQLite's own header.
#include <memory>

struct sqlite3;
struct sqlite3_stmt;

// A connection stays open while a statement or cursor made on it lives, so a Close (or a
// re-open) by another thread never frees a handle that is still in use.
using SqliteConnection = std::shared_ptr<sqlite3>;

// A statement prepared from a literal goes back to its connection's StatementCache, others are
// finalized.
struct StatementFinalizer {
    const wchar_t* cacheKey = nullptr;
    void operator()(sqlite3_stmt* statement) const;
};
using OwnedStatement = std::unique_ptr<sqlite3_stmt, StatementFinalizer>;
