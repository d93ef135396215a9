#include "records/Transaction.h"

#include "records/CppSQLite3Exception.h"

Transaction::Transaction(CppSQLite3DB& db) : db_(db)
{
    db_.Execute(L"BEGIN IMMEDIATE");
}

Transaction::~Transaction()
{
    if (committed_)
        return;
    try {
        db_.Execute(L"ROLLBACK");
    } catch (const CppSQLite3Exception& error) {
        // SQLite may have rolled back already (a full disk or an I/O error ends the transaction).
        ReportDatabaseError(error);
    }
}

void Transaction::Commit()
{
    db_.Execute(L"COMMIT");
    committed_ = true;
}
