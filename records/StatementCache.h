#pragma once
// Prepared statements of literal SQL kept for reuse on their connection: preparing takes a large
// share of a short query's time, and the service runs the same few queries for every request.
// A statement is in the cache or with one user, never both.
struct sqlite3;
struct sqlite3_stmt;

namespace StatementCache {

// A reset statement of the connection prepared from the literal, taken out of the cache; null
// when none is kept.
[[nodiscard]] sqlite3_stmt* Take(sqlite3* db, const wchar_t* literal);
// Resets the statement (not null) and clears its bindings, then keeps it for its connection (finalizes it
// when enough of that literal are kept).
void Give(sqlite3_stmt* statement, const wchar_t* literal);
// Finalizes every statement kept for the connection; called before the connection closes.
void Drop(sqlite3* db);

} // namespace StatementCache
