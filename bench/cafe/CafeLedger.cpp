/*
 * Adds up, under one mutex, what the threads of the load report while the café runs, then compares
 * those sums with aggregates over the stored rows and with counts in the event log. The recording
 * methods only add to totals, so they may be called in any order once AddAccount has set an
 * account's start balance. Check takes the lock once for all its partial checks, which therefore
 * take none themselves. A mismatch goes to the Verdict and the checks continue, so one run can
 * report several differences.
 */
#include "cafe/CafeLedger.h"

#include <cmath>

#include "BenchOutput.h"
#include "platform/Format.h"
#include "platform/TextCodec.h"

namespace {

// Money is stored as 32-bit floats and the peers read it as "%.2f" texts: a few thousandths
// per step are rounding, a cent more is a fault.
constexpr double kRoundingPerStep = 0.006;
// The base allowance is just above one cent: with no steps, a difference of 0.01 passes and one of
// 0.02 fails.
constexpr double kTolerance = 0.011;

// The allowance grows with the number of roundings behind a sum: three steps give 0.011 + 3 *
// 0.006 = 0.029. A NaN on either side makes the comparison false, so it counts as a difference.
bool Near(double a, double b, int steps = 0)
{
    return std::fabs(a - b) <= kTolerance + kRoundingPerStep * steps;
}

// The zero defaults also stand for an event that has no rows at all.
struct EventTotals {
    int count = 0;
    double money = 0;
    double balance = 0;
};

// The rows of each event of one account ("" for rows without account).
std::map<std::pair<std::string, std::string>, EventTotals> ReadEventTotals(CppSQLite3DB& db)
{
    // The query folds accounts to lower case, so rows that spell one account in different cases
    // are summed under one key. SQLite's total() gives 0.0 where sum() would give NULL, so a group
    // without amounts still reads as a number.
    std::map<std::pair<std::string, std::string>, EventTotals> totals;
    CppSQLite3Query rows = db.ExecuteQuery(
        L"SELECT lower(report_account) AS account, report_event AS event, count(*) AS rows_, "
        L"total(report_money) AS money, total(report_balance) AS balance FROM table_report "
        L"GROUP BY lower(report_account), report_event");
    for (; !rows.Eof(); rows.NextRow())
        totals[{platform::ToUtf8(rows.GetStringField(L"account")), platform::ToUtf8(rows.GetStringField(L"event"))}] =
            EventTotals{rows.GetIntField(L"rows_"), rows.GetFloatField(L"money", 0), rows.GetFloatField(L"balance", 0)};
    return totals;
}

// NaN for an account that is not stored once.
double StoredBalance(CppSQLite3DB& db, const std::string& account)
{
    CppSQLite3Statement select =
        db.CompileStatement(L"SELECT member_balance FROM table_member WHERE member_account = ?");
    select.BindText(1, platform::FromUtf8(account));
    CppSQLite3Query row = select.ExecuteQuery();
    // NaN makes Near fail for a missing account, where a zero could match an account that is
    // expected to be empty.
    return row.Eof() ? std::nan("") : row.GetFloatField(L"member_balance", 0);
}

// Counts matches that do not overlap, since each search resumes behind the last hit. The word must
// not be empty: the search would then find the same position forever.
size_t Occurrences(const std::string& text, const std::string& word)
{
    size_t count = 0;
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + word.size()))
        ++count;
    return count;
}

} // namespace

void CafeLedger::AddAccount(const std::string& account, double startBalance, Watch watch)
{
    const std::lock_guard lock(mutex_);
    // Only the start balance and the watch are set; sums already booked stay. The other methods
    // create an unknown account with a start balance of 0 and its charges watched, so this call
    // has to come first.
    Account& record = accounts_[account];
    record.startBalance = startBalance;
    record.watch = watch;
}

void CafeLedger::Topup(const std::string& account, double amount)
{
    const std::lock_guard lock(mutex_);
    Account& record = accounts_[account];
    record.topups += amount;
    ++record.topupCount;
}

// The amount is positive for money lost: a balance that went from 20.00 to 18.50 is a charge of
// 1.50. The session count later widens the tolerance for the summed charges.
void CafeLedger::Charge(const std::string& account, double amount)
{
    const std::lock_guard lock(mutex_);
    Account& record = accounts_[account];
    record.charges += amount;
    ++record.sessions;
}

// The cost is that of the whole sale and is not multiplied by the count: three items at 1.50 are
// passed as 3 and 4.50.
void CafeLedger::Sale(int count, double cost)
{
    const std::lock_guard lock(mutex_);
    ++sales_;
    soldItems_ += count;
    salesMoney_ += cost;
}

void CafeLedger::Order(const std::string& pcName, int count)
{
    const std::lock_guard lock(mutex_);
    orders_[pcName] += count;
}

void CafeLedger::PrepaidSession(double money)
{
    const std::lock_guard lock(mutex_);
    ++prepaidSessions_;
    prepaidMoney_ += money;
}

// Counts sightings, not accounts: the same pair seen in three PC lists adds three. Any sighting
// fails the final check.
void CafeLedger::AccountAtTwoPcs(const std::string& account)
{
    const std::lock_guard lock(mutex_);
    ++accountsAtTwoPcs_;
    Print("  an account at two PCs in one PC list: " + account + "\n");
}

void CafeLedger::Check(CppSQLite3DB& db, const std::string& eventLog, const std::string& product, int productStock,
                       Verdict& verdict) const
{
    const std::lock_guard lock(mutex_);
    // A database exception skips the remaining database checks and is itself a failure. The event
    // log and the sightings at two PCs need no database and are checked in either case.
    try {
        CheckAccounts(db, verdict);
        CheckSessions(db, verdict);
        CheckSalesAndOrders(db, product, productStock, verdict);
    } catch (const CppSQLite3Exception& error) {
        verdict.Fail("the database cannot be read: " + platform::ToUtf8(error.ErrorMessage()));
    }
    CheckEventLog(eventLog, verdict);
    verdict.Check(accountsAtTwoPcs_ == 0,
                  platform::FormatNarrow("%d PC lists showed an account at two PCs", accountsAtTwoPcs_));
}

void CafeLedger::CheckAccounts(CppSQLite3DB& db, Verdict& verdict) const
{
    const auto events = ReadEventTotals(db);
    // An event without rows yields zeros, so an account with no acknowledged top-ups matches the
    // absence of TOPUP rows.
    const auto rows = [&events](const std::string& account, const char* event) {
        const auto found = events.find({account, event});
        return found == events.end() ? EventTotals{} : found->second;
    };
    double observed = 0;
    double changeRows = 0;
    double topups = 0;
    int topupCount = 0;
    for (const auto& [account, record] : accounts_) {
        const EventTotals change = rows(account, "CHANGE");
        const EventTotals topup = rows(account, "TOPUP");
        // The CHANGE rows carry a charge as a negative balance: -1.50 in the rows becomes 1.50
        // charged.
        const double charged = -change.balance;
        // Only accounts with watched charges enter the two printed sums, since the others have no
        // observed side to compare.
        if (record.watch == Watch::Charges) {
            observed += record.charges;
            changeRows += charged;
        }
        topups += record.topups;
        topupCount += record.topupCount;
        const double endBalance = StoredBalance(db, account);
        // The number of rows must match exactly, while the money may drift by a rounding for each
        // top-up.
        verdict.Check(topup.count == record.topupCount && Near(topup.money, record.topups, record.topupCount),
                      platform::FormatNarrow("%s: %d top-ups of %.2f acknowledged, %d TOPUP rows of %.2f", account,
                                             record.topupCount, record.topups, topup.count, topup.money));
        // For an account watched by balance alone this passes at once, as nobody reports its
        // charges.
        verdict.Check(record.watch == Watch::Balance || Near(charged, record.charges, record.sessions),
                      platform::FormatNarrow("%s: charges seen %.4f, CHANGE rows %.4f", account, record.charges,
                                             charged));
        // The balance has to follow from the rows: a start of 0, top-ups of 25.00 and charges of
        // 1.50 must leave 23.50. This ties the member table to the event rows, which the two
        // checks above do not do.
        verdict.Check(Near(record.startBalance + record.topups - charged, endBalance, record.topupCount),
                      platform::FormatNarrow("%s: start %.4f + top-ups %.4f - charges %.4f != end balance %.4f",
                                             account, record.startBalance, record.topups, charged, endBalance));
    }
    Print(platform::FormatNarrow("  %d accounts: %d top-ups of %.2f; members' charges seen %.4f, in CHANGE rows %.4f\n",
                                 static_cast<int>(accounts_.size()), topupCount, topups, observed, changeRows));
    // Rows with an empty account belong to the prepaid sessions, which have no member behind them.
    const EventTotals prepaidLogins = rows("", "LOGIN");
    const EventTotals prepaidChanges = rows("", "CHANGE");
    Print(platform::FormatNarrow("  %d prepaid sessions of %.2f: LOGIN rows %d of %.2f, CHANGE rows %d of balance %.2f\n",
                                 prepaidSessions_, prepaidMoney_, prepaidLogins.count, prepaidLogins.money,
                                 prepaidChanges.count, prepaidChanges.balance));
    verdict.Check(prepaidLogins.count == prepaidSessions_ && Near(prepaidLogins.money, prepaidMoney_),
                  "the LOGIN rows of the prepaid sessions do not hold their money");
    verdict.Check(prepaidChanges.count == prepaidSessions_ && Near(-prepaidChanges.balance, prepaidMoney_),
                  "the CHANGE rows of the prepaid sessions do not give back their balance");
}

void CafeLedger::CheckSessions(CppSQLite3DB& db, Verdict& verdict) const
{
    // Every session start writes one LOGIN row; every end one CHECKOUT (checkout, console,
    // older session) or CHECKBALANCE (expiry) row, and one CHANGE row.
    int unbalancedPcs = 0;
    // A comparison in SQLite is 1 or 0, so total() over it counts the matching rows. Rows without
    // a PC name, which belong to no session at a PC, are left out.
    CppSQLite3Query perPc = db.ExecuteQuery(
        L"SELECT report_pc_name AS pc, total(report_event = 'LOGIN') AS starts, "
        L"total(report_event IN ('CHECKOUT', 'CHECKBALANCE')) AS ends, total(report_event = 'CHANGE') AS changes "
        L"FROM table_report WHERE report_pc_name <> '' GROUP BY report_pc_name");
    int sessions = 0;
    for (; !perPc.Eof(); perPc.NextRow()) {
        const double starts = perPc.GetFloatField(L"starts", 0);
        const double ends = perPc.GetFloatField(L"ends", 0);
        sessions += static_cast<int>(starts);
        // Exact comparison of doubles is right here, because the values are whole row counts. A PC
        // with 5 starts, 5 ends and 4 CHANGE rows is reported.
        if (starts != ends || ends != perPc.GetFloatField(L"changes", 0)) {
            ++unbalancedPcs;
            Print(platform::FormatNarrow("  %s: %.0f session starts, %.0f ends, %.0f CHANGE rows\n",
                                         platform::ToUtf8(perPc.GetStringField(L"pc")), starts, ends,
                                         perPc.GetFloatField(L"changes", 0)));
        }
    }
    const int held = db.ExecuteScalar(L"SELECT count(*) FROM table_pc WHERE pc_login_account <> ''");
    // Counts accounts, not PCs: two PCs holding one account give 1 here and 2 in the count of held
    // PCs.
    const int doubled = db.ExecuteScalar(
        L"SELECT count(*) FROM (SELECT lower(pc_login_account) FROM table_pc WHERE pc_login_account <> '' "
        L"GROUP BY lower(pc_login_account) HAVING count(*) > 1)");
    Print(platform::FormatNarrow("  %d sessions; at the end %d PCs still hold an account\n", sessions, held));
    verdict.Check(unbalancedPcs == 0,
                  platform::FormatNarrow("%d PCs whose session starts, ends and charges differ", unbalancedPcs));
    verdict.Check(held == 0, platform::FormatNarrow("%d PCs hold an account after every session ended", held));
    verdict.Check(doubled == 0, platform::FormatNarrow("%d accounts are held by two PCs", doubled));
}

void CafeLedger::CheckSalesAndOrders(CppSQLite3DB& db, const std::string& product, int productStock,
                                     Verdict& verdict) const
{
    CppSQLite3Query sales = db.ExecuteQuery(
        L"SELECT count(*) AS rows_, total(report_money) AS money FROM table_report WHERE report_event = 'PRODUCTORDER'");
    // One row is expected for each sale, however many items it had; the items show up in the stock
    // instead.
    const int saleRows = sales.GetIntField(L"rows_");
    const double saleMoney = sales.GetFloatField(L"money", 0);
    const int stock = db.ExecuteScalar(L"SELECT product_inventory FROM table_product WHERE product_name = ?",
                                       platform::FromUtf8(product));
    Print(platform::FormatNarrow("  %d sales of %d items for %.2f acknowledged: %d PRODUCTORDER rows of %.2f, stock %d of %d\n",
                                 sales_, soldItems_, salesMoney_, saleRows, saleMoney, stock, productStock));
    verdict.Check(saleRows == sales_ && Near(saleMoney, salesMoney_, sales_),
                  "the PRODUCTORDER rows differ from the acknowledged sales");
    // With a starting stock of 100000 and 3 items sold, 99997 must remain. The sold items are not
    // kept by product, so all booked sales have to be of this one product. Orders are not
    // subtracted here.
    verdict.Check(stock == productStock - soldItems_, "the stock differs from the acknowledged sales");
    int orderedItems = 0;
    for (const auto& [pc, count] : orders_) {
        // total() gives 0 for a PC without stored orders, so a lost order shows up as a difference
        // in the count.
        const int stored = db.ExecuteScalar(L"SELECT total(order_count) FROM table_order WHERE order_pc = ?",
                                            platform::FromUtf8(pc));
        orderedItems += count;
        verdict.Check(stored == count, platform::FormatNarrow("%s: %d items ordered, %d stored", pc, count, stored));
    }
    Print(platform::FormatNarrow("  %d items ordered from %d PCs\n", orderedItems, static_cast<int>(orders_.size())));
}

// Compares numbers of entries only; the amounts are checked against the database. Equality means
// that surplus entries fail as well as lost ones.
void CafeLedger::CheckEventLog(const std::string& eventLog, Verdict& verdict) const
{
    int topups = 0;
    for (const auto& [account, record] : accounts_)
        topups += record.topupCount;
    const size_t topupLines = Occurrences(eventLog, "Event: [TOPUP]");
    const size_t saleLines = Occurrences(eventLog, "Event: [PRODUCTORDER]");
    Print(platform::FormatNarrow("  event log: %d TOPUP and %d PRODUCTORDER lines\n", static_cast<int>(topupLines),
                                 static_cast<int>(saleLines)));
    verdict.Check(topupLines == static_cast<size_t>(topups) && saleLines == static_cast<size_t>(sales_),
                  "the event log misses acknowledged top-ups or sales");
}
