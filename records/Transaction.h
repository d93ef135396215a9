#pragma once
// Statements that take effect together or not at all: BEGIN IMMEDIATE at construction,
// ROLLBACK at destruction unless committed. The caller holds the database's operations lock,
// so no other thread's statement falls inside.
#include "records/CppSQLite3DB.h"

class Transaction {
public:
    explicit Transaction(CppSQLite3DB& db);
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    ~Transaction();

    void Commit();

private:
    CppSQLite3DB& db_;
    bool committed_ = false;
};
