#pragma once
// A billing service on loopback over the test database, whose operator sessions a test opens
// for chosen peer addresses.
#include <string>

#include "billing/OperatorRights.h"
#include "billing/support/EmulatedPc.h"
#include "billing/support/LoopbackBilling.h"
#include "platform/TextCodec.h"
#include "records/CppSQLite3DB.h"
#include "records/support/DataTestDatabase.h"

class OperatorPeers : public DataTestDatabase {
protected:
    EmulatedPc Peer(const char* address) { return EmulatedPc(address, loopback_.Server().GetPort()); }
    void OpenSession(const char* address, const std::wstring& account, const std::wstring& group)
    {
        loopback_.Server().Operators().Open(platform::FromUtf8(address),
                                            OperatorSession{.account = account, .group = group});
    }
    // Every row written, updated or deleted on the service's connection so far.
    static int Changes() { return g_localDB.ExecuteScalar(L"SELECT total_changes()"); }

    LoopbackBilling loopback_;
};
