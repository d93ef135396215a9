#pragma once
// What the café's peers were told was done (acknowledged top-ups, sales, orders, prepaid
// sessions) and the charges they saw on the accounts, checked at the end against the database
// the stopped service left and its event log.
//
// Money of a checkout: the charge of an account is what its balance lost, and the CHANGE row
// of the checkout carries it as minus its balance column (report_balance = -cost for a member
// whose balance paid, -balance for a session the expiry watcher ended). A session without
// account leaves the account balances alone: its prepaid amount is the money of its LOGIN row
// and minus the balance of its CHANGE row.
#include <map>
#include <mutex>
#include <string>

#include "cafe/Verdict.h"
#include "faults/support/FolderDatabase.h"

class CafeLedger {
public:
    // An account whose charges its users watch (a member), or one whose balance alone is
    // checked (an operator, whose logout ends the right to read it).
    enum class Watch { Charges, Balance };
    void AddAccount(const std::string& account, double startBalance, Watch watch);
    void Topup(const std::string& account, double amount);
    // The balance an account lost over one of its sessions, as its owner read it before and after.
    void Charge(const std::string& account, double amount);
    void Sale(int count, double cost);
    void Order(const std::string& pcName, int count);
    void PrepaidSession(double money);
    // The same account held by two PCs in one PC list.
    void AccountAtTwoPcs(const std::string& account);

    // Prints the totals and checks every invariant on the stopped service's data.
    void Check(CppSQLite3DB& db, const std::string& eventLog, const std::string& product, int productStock,
               Verdict& verdict) const;

private:
    struct Account {
        double startBalance = 0;
        double topups = 0;
        int topupCount = 0;
        double charges = 0;
        int sessions = 0;
        Watch watch = Watch::Charges;
    };
    void CheckAccounts(CppSQLite3DB& db, Verdict& verdict) const;
    void CheckSessions(CppSQLite3DB& db, Verdict& verdict) const;
    void CheckSalesAndOrders(CppSQLite3DB& db, const std::string& product, int productStock, Verdict& verdict) const;
    void CheckEventLog(const std::string& eventLog, Verdict& verdict) const;

    mutable std::mutex mutex_;
    std::map<std::string, Account> accounts_;
    int sales_ = 0;
    int soldItems_ = 0;
    double salesMoney_ = 0;
    std::map<std::string, int> orders_;
    int prepaidSessions_ = 0;
    double prepaidMoney_ = 0;
    int accountsAtTwoPcs_ = 0;
};
