#pragma once
// The shared state of one café run: its options and verdict, the requests' book, the ledger,
// the members not in use, the consoles' operators and the ids the service gave.
#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "cafe/CafeLedger.h"
#include "cafe/LatencyBook.h"
#include "cafe/LoadOptions.h"
#include "cafe/MemberPool.h"
#include "cafe/Verdict.h"
#include "records/MemberInfo.h"

inline constexpr const char* kProduct = "Coffee";
inline constexpr const char* kMemberPassword = "pw";
inline constexpr double kPrepaidMoney = 5.00;

// The account of the café's member number.
[[nodiscard]] std::string MemberAccount(int member);

struct CafeOperator {
    std::string address;
    std::string account;
};

class CafeRun {
public:
    CafeRun(const LoadOptions& loadOptions, Verdict& runVerdict);

    // The administrator's console, which reads members and opens and ends prepaid sessions.
    [[nodiscard]] const CafeOperator& Admin() const { return operators.front(); }
    // The console that tops up and sells.
    [[nodiscard]] const CafeOperator& Counter() const { return operators.back(); }
    // The reply is acknowledged; a refusal is counted, not a fault of the service.
    bool Ask(const std::string& source, const std::string& word, const std::string& arguments);
    [[nodiscard]] std::optional<MemberInfo> ReadMember(const std::string& account);
    // Real time of café minutes.
    [[nodiscard]] std::chrono::steady_clock::duration CafeMinutes(int minutes) const;

    const LoadOptions& options;
    Verdict& verdict;
    LatencyBook book;
    CafeLedger ledger;
    MemberPool pool;
    std::vector<CafeOperator> operators;
    std::vector<int> memberIds;
    std::vector<int> pcIds;
    std::atomic<bool> stop{false};
    std::mutex passMutex; // guards passSeconds
    std::vector<double> passSeconds;
    std::atomic<int> refusals{0};
};
