#pragma once
// A stream of acknowledged changes: client threads, each from its own 127.0.0.x address and on
// records of its own, sending top-ups, deliveries and sales one per connection and counting what
// reached the service, what it acknowledged and what it refused; and the checks that the stored
// data holds every acknowledged change and no refused one.
#include <array>
#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "faults/support/FolderDatabase.h"

enum class ChangeKind { Topup, Delivery, Sale };
inline constexpr size_t kChangeKinds = 3;

struct ChangeTally {
    int sent = 0;    // reached the service whole
    int acked = 0;   // answered "+OK"
    int refused = 0; // answered "-ERR"
};

// One client: an operator (a Cashier) logged in from its own address, and its records: a member topped up
// by 1.00 each time, a product whose stock only its deliveries raise and one whose stock only its sales
// lower, each by 1.
struct StreamClient {
    std::string source;
    std::string operatorAccount;
    std::string account;
    int memberId = 0;
    std::string deliveryProduct;
    int deliveryId = 0;
    std::string saleProduct;
    int saleId = 0;
    std::array<ChangeTally, kChangeKinds> tally{};
    std::vector<std::string> refusals; // each distinct refusal text
};

// The stock a sale product starts with.
inline constexpr int kSaleStock = 1000000;

// Through the running service: the administrator, logged in from a console address of its own,
// adds the operator, member and products of each client (from 127.0.0.2 on), and each client's
// operator logs in from the client's address. None, with a failure, when the service refused.
[[nodiscard]] std::vector<StreamClient> SeedStreamClients(int count);

// The operators log in again after a start of the service, whose sessions end with it.
[[nodiscard]] bool LogInStreamClients(const std::vector<StreamClient>& clients);

class ChangeStream {
public:
    // One thread per client; each ends after its count of changes, after the time, or at Stop.
    // The clients are the threads' own until Stop.
    ChangeStream(std::vector<StreamClient>& clients, int perClient, std::chrono::milliseconds limit);
    ~ChangeStream() { Stop(); }
    ChangeStream(const ChangeStream&) = delete;
    ChangeStream& operator=(const ChangeStream&) = delete;

    // Waits until the condition on the totals of acknowledged and refused changes holds, or
    // the time passes; whether it holds.
    [[nodiscard]] bool WaitFor(const std::function<bool(int acked, int refused)>& condition,
                               std::chrono::milliseconds limit) const;
    void Stop();

private:
    void Run(StreamClient& client, int perClient, std::chrono::steady_clock::time_point end);

    std::atomic<bool> stop_{false};
    std::atomic<int> acked_{0};
    std::atomic<int> refused_{0};
    std::vector<std::thread> threads_;
};

// The stored count of each kind of change of the client: as the running service answers it,
// and as the database file holds it, with the event rows of deliveries and sales.
struct StoredChanges {
    std::array<int, kChangeKinds> count{};
    std::array<int, kChangeKinds> eventRows{}; // none are written for top-ups here
};
[[nodiscard]] std::optional<StoredChanges> AskStoredChanges(const StreamClient& client);
[[nodiscard]] StoredChanges ReadStoredChanges(CppSQLite3DB& db, const StreamClient& client);

// Every acknowledged change is stored, no refused one is, and every acknowledged delivery and
// sale has its event row (when the rows were read).
void ExpectChangesKept(const StreamClient& client, const StoredChanges& stored, bool withEventRows);
