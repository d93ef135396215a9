/*
 * Drives a known stream of changes at the billing service from several clients at once and checks
 * what was stored against what was answered. SeedStreamClients creates the records and logs the
 * operators in; ChangeStream then runs one thread per client, and each thread tallies its answers
 * in its own StreamClient. AskStoredChanges reads the results through the service and
 * ReadStoredChanges reads them from the database, both as counts per kind. ExpectChangesKept
 * compares those counts with the tallies, which are settled only once the threads have been
 * joined.
 */
#include "faults/support/ChangeStream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string_view>

#include "faults/support/BillingClient.h"
#include "platform/TextCodec.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr int kFirstHost = 2;
constexpr int kConsoleHost = 200;
constexpr auto kRetryPause = 5ms;
constexpr size_t kMaxRefusalTexts = 8;
constexpr std::string_view kOperator = "fault";

// Indexed by ChangeKind, so the order here has to match the enumerators.
constexpr std::array<const char*, kChangeKinds> kKindNames{"top-ups", "deliveries", "sales"};

// Each change moves its stored number by exactly one: a top-up of 1, one unit delivered or one
// unit sold. That is what allows a balance or a stock level to be compared with a count of
// answers.
std::string ChangeLine(const StreamClient& client, ChangeKind kind)
{
    const std::string op(kOperator);
    switch (kind) {
    case ChangeKind::Topup:
        return "membertopup " + std::to_string(client.memberId) + "\t1\t" + op;
    case ChangeKind::Delivery:
        return "productdelivery " + std::to_string(client.deliveryId) + "\t0\t1\t" + op;
    case ChangeKind::Sale:
        return "productsell " + client.saleProduct + "\t" + client.account + "\tPC-" + client.source +
               "\t1\t1.00\t1.00\t" + op;
    }
    return {};
}

// The id (first field) of the record the getter answers for the name; 0 when none came.
int RecordId(const std::string& source, const std::string& getter, const std::string& name)
{
    // Text that is not a number also gives 0, so callers can treat 0 as a missing record.
    const std::vector<std::string> fields = RecordFields(Ask(source, getter + " " + name));
    return fields.empty() ? 0 : std::atoi(fields[0].c_str());
}

// The number in the field of the record the getter answers, rounded to a whole number.
std::optional<int> RecordNumber(const std::string& source, const std::string& request, size_t field)
{
    // A record with too few fields gives nothing rather than 0, which keeps a missing answer apart
    // from a real zero.
    const std::vector<std::string> fields = RecordFields(Ask(source, request));
    if (fields.size() <= field)
        return std::nullopt;
    return static_cast<int>(std::lround(std::strtod(fields[field].c_str(), nullptr)));
}

} // namespace

std::vector<StreamClient> SeedStreamClients(int count)
{
    std::vector<StreamClient> clients(static_cast<size_t>(count));
    const std::string op(kOperator);
    // The records are added by the administrator from a console PC of its own.
    const std::string console = LoopbackAddress(kConsoleHost);
    if (!LogInOperator(console, kAdminPair)) {
        ADD_FAILURE() << "the administrator cannot log in";
        return {};
    }
    for (int i = 0; i < count; ++i) {
        StreamClient& client = clients[static_cast<size_t>(i)];
        const std::string n = std::to_string(i + 1);
        client.source = LoopbackAddress(kFirstHost + i);
        client.account = "fault" + n;
        client.deliveryProduct = "delivery" + n;
        client.saleProduct = "sale" + n;
        client.operatorAccount = "cashier" + n;
        const auto add = [&console](const std::string& request) {
            return Acknowledged(Ask(console, request));
        };
        // The chain stops at the first refusal. The order matters: the cashier has to exist before
        // its password is set, and the password has to be set before the login from the client's
        // own address.
        const bool added =
            add("memberaddnew " + client.operatorAccount + "\tpw\t1\t\t\t\t\t\t\t0\tCashier\t\t" + op) &&
            add("memberaddnew " + client.account + "\tpw\t1\t\t\t\t\t\t\t0\tMember\t\t" + op) &&
            add("productaddnew " + client.deliveryProduct + "\tFault\t0\t1.00\t2.00\t" + op) &&
            add("productaddnew " + client.saleProduct + "\tFault\t" + std::to_string(kSaleStock) +
                "\t1.00\t2.00\t" + op) &&
            // The administrator sets the first password of a Cashier it added.
            Acknowledged(Ask(console, "memberchangepassword " + client.operatorAccount + "\t\tpw\t1\t" + op)) &&
            LogInOperator(client.source, client.operatorAccount + "|pw");
        client.memberId = RecordId(console, "membergetlistbyname", client.account);
        client.deliveryId = RecordId(console, "productgetlistbyname", client.deliveryProduct);
        client.saleId = RecordId(console, "productgetlistbyname", client.saleProduct);
        if (!added || client.memberId == 0 || client.deliveryId == 0 || client.saleId == 0) {
            ADD_FAILURE() << "the service did not take the records of " << client.source;
            return {};
        }
    }
    return clients;
}

// Relies on the accounts and the password that SeedStreamClients set up, and stops at the first
// operator that cannot log in.
bool LogInStreamClients(const std::vector<StreamClient>& clients)
{
    for (const StreamClient& client : clients) {
        if (!LogInOperator(client.source, client.operatorAccount + "|pw")) {
            ADD_FAILURE() << "the operator of " << client.source << " cannot log in";
            return false;
        }
    }
    return true;
}

// All threads share one deadline, taken before the first starts. Each holds a reference into the
// vector, so the vector must not be resized or destroyed while they run.
ChangeStream::ChangeStream(std::vector<StreamClient>& clients, int perClient, std::chrono::milliseconds limit)
{
    const auto end = Clock::now() + limit;
    for (StreamClient& client : clients)
        threads_.emplace_back([this, &client, perClient, end] { Run(client, perClient, end); });
}

void ChangeStream::Run(StreamClient& client, int perClient, Clock::time_point end)
{
    for (int i = 0; i < perClient && !stop_.load() && Clock::now() < end; ++i) {
        // The kinds take turns by the index. An attempt that could not be sent also uses up its
        // index, so it counts towards perClient and its kind is passed over.
        const auto kind = static_cast<ChangeKind>(static_cast<size_t>(i) % kChangeKinds);
        const Reply reply = Ask(client.source, ChangeLine(client, kind));
        if (!reply.sent) {
            // No service to reach: nothing was changed.
            std::this_thread::sleep_for(kRetryPause);
            continue;
        }
        ChangeTally& tally = client.tally[static_cast<size_t>(kind)];
        // Counted before the answer is judged. A request that went out but got neither "+OK" nor
        // "-ERR " raises only this number, since the change may or may not have been stored.
        ++tally.sent;
        if (Acknowledged(reply)) {
            ++tally.acked;
            ++acked_;
        } else if (Refused(reply)) {
            ++tally.refused;
            ++refused_;
            // Only distinct texts are kept, up to the limit, so a refusal repeated thousands of
            // times does not fill the list.
            if (client.refusals.size() < kMaxRefusalTexts &&
                std::find(client.refusals.begin(), client.refusals.end(), reply.text) ==
                    client.refusals.end())
                client.refusals.push_back(reply.text);
        }
    }
}

bool ChangeStream::WaitFor(const std::function<bool(int acked, int refused)>& condition,
                           std::chrono::milliseconds limit) const
{
    const auto end = Clock::now() + limit;
    // The condition is tested before the deadline, so one that already holds succeeds even with a
    // limit of zero. The two totals are loaded one after the other and may come from slightly
    // different moments.
    while (!condition(acked_.load(), refused_.load())) {
        if (Clock::now() >= end)
            return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

void ChangeStream::Stop()
{
    // The flag is read between requests, so a thread finishes the one it is in before it can be
    // joined. A repeated call finds nothing joinable and does nothing.
    stop_ = true;
    for (std::thread& thread : threads_)
        if (thread.joinable())
            thread.join();
}

std::optional<StoredChanges> AskStoredChanges(const StreamClient& client)
{
    // Member records carry the balance in their fourth field, product records the stock.
    const std::optional<int> balance =
        RecordNumber(client.source, "memberget " + std::to_string(client.memberId), 3);
    const std::optional<int> delivered =
        RecordNumber(client.source, "productget " + std::to_string(client.deliveryId), 3);
    const std::optional<int> left =
        RecordNumber(client.source, "productget " + std::to_string(client.saleId), 3);
    if (!balance || !delivered || !left) {
        ADD_FAILURE() << "the service did not answer the records of " << client.source;
        return std::nullopt;
    }
    StoredChanges stored;
    // The balance and the delivered stock are taken as counts directly, which relies on both
    // starting at zero; sales are the drop from the seeded stock. With three units sold, the stock
    // left is kSaleStock - 3 and the count is 3.
    stored.count = {*balance, *delivered, kSaleStock - *left};
    return stored;
}

StoredChanges ReadStoredChanges(CppSQLite3DB& db, const StreamClient& client)
{
    StoredChanges stored;
    try {
        stored.count = {
            db.ExecuteScalar(
                L"SELECT CAST(round(member_balance) AS INTEGER) FROM table_member WHERE member_id = ?",
                client.memberId),
            db.ExecuteScalar(L"SELECT product_inventory FROM table_product WHERE product_id = ?",
                             client.deliveryId),
            kSaleStock - db.ExecuteScalar(L"SELECT product_inventory FROM table_product WHERE product_id = ?",
                                          client.saleId),
        };
        // The dot after the name ends the match there, so "Name sale1. %" does not also count the
        // rows of sale10.
        const auto rows = [&db](const wchar_t* event, const std::string& product) {
            return db.ExecuteScalar(
                L"SELECT count(*) FROM table_report WHERE report_event = ? AND report_description LIKE ?",
                std::wstring(event), platform::FromUtf8("Name " + product + ". %"));
        };
        stored.eventRows[static_cast<size_t>(ChangeKind::Delivery)] =
            rows(L"PRODUCTENTRY", client.deliveryProduct);
        stored.eventRows[static_cast<size_t>(ChangeKind::Sale)] = rows(L"PRODUCTORDER", client.saleProduct);
    } catch (const CppSQLite3Exception& error) {
        // The failure is recorded and the function still returns, with whatever had been filled in
        // before the exception.
        ADD_FAILURE() << platform::ToUtf8(error.ErrorMessage());
    }
    return stored;
}

void ExpectChangesKept(const StreamClient& client, const StoredChanges& stored, bool withEventRows)
{
    for (size_t k = 0; k < kChangeKinds; ++k) {
        const ChangeTally& tally = client.tally[k];
        const std::string what = std::string(kKindNames[k]) + " of " + client.source + ": sent " +
                                 std::to_string(tally.sent) + ", acknowledged " +
                                 std::to_string(tally.acked) + ", refused " + std::to_string(tally.refused);
        // The stored count may exceed the acknowledged one only by requests without a clear
        // answer. With 10 sent, 7 acknowledged and 2 refused, one is open, so 7 or 8 stored
        // changes pass; 6 means a lost change and 9 a refused one that was stored.
        EXPECT_GE(stored.count[k], tally.acked) << what;
        EXPECT_LE(stored.count[k], tally.sent - tally.refused) << what;
        // ReadStoredChanges fills no event rows for top-ups, so that kind is left out here.
        if (withEventRows && static_cast<ChangeKind>(k) != ChangeKind::Topup) {
            EXPECT_GE(stored.eventRows[k], tally.acked) << "event rows of " << what;
            EXPECT_LE(stored.eventRows[k], tally.sent) << "event rows of " << what;
        }
    }
}
