/*
 * Keeps prepared statements for reuse, by connection and literal. Take hands a statement out and
 * removes it from the store, so one user holds it at a time, and Give brings it back. Drop clears
 * out a connection's statements. One mutex guards the store for all connections.
 */
#include "records/StatementCache.h"

#include <sqlite3.h>

#include <cstddef>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

namespace {

// As many of one literal as requests run it at once, about.
constexpr size_t kKeptPerLiteral = 8;

struct Kept {
    std::mutex lock;
    // The literal is compared by address and not by its text, so equal texts at two addresses are
    // kept apart.
    std::map<std::pair<sqlite3*, const wchar_t*>, std::vector<sqlite3_stmt*>> statements;
};

Kept& KeptStatements()
{
    // Never destroyed: connections may close during the program's exit.
    static Kept* kept = new Kept;
    return *kept;
}

} // namespace

namespace StatementCache {

// Null means that nothing is kept and the caller has to prepare the statement.
sqlite3_stmt* Take(sqlite3* db, const wchar_t* literal)
{
    Kept& kept = KeptStatements();
    const std::lock_guard lock(kept.lock);
    const auto found = kept.statements.find({db, literal});
    if (found == kept.statements.end() || found->second.empty())
        return nullptr;
    sqlite3_stmt* statement = found->second.back();
    found->second.pop_back();
    return statement;
}

void Give(sqlite3_stmt* statement, const wchar_t* literal)
{
    // Reset and unbound before it is stored, so the next user finds neither an open cursor nor old
    // values.
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
    Kept& kept = KeptStatements();
    {
        const std::lock_guard lock(kept.lock);
        std::vector<sqlite3_stmt*>& list = kept.statements[{sqlite3_db_handle(statement), literal}];
        if (list.size() < kKeptPerLiteral) {
            list.push_back(statement);
            return;
        }
    }
    // Reached when eight are already kept; finalized outside the lock, so others need not wait.
    sqlite3_finalize(statement);
}

void Drop(sqlite3* db)
{
    // Collected under the lock and finalized after it is released.
    std::vector<sqlite3_stmt*> dropped;
    Kept& kept = KeptStatements();
    {
        const std::lock_guard lock(kept.lock);
        for (auto entry = kept.statements.begin(); entry != kept.statements.end();) {
            if (entry->first.first == db) {
                dropped.insert(dropped.end(), entry->second.begin(), entry->second.end());
                entry = kept.statements.erase(entry);
            } else {
                ++entry;
            }
        }
    }
    for (sqlite3_stmt* statement : dropped)
        sqlite3_finalize(statement);
}

} // namespace StatementCache
