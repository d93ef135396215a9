#pragma once
// The cashier console's side of the café day over the billing protocol, from the console's own
// address: each request on a connection of its own, as the console link sends it.
#include <optional>
#include <string>
#include <vector>

#include "faults/support/BillingClient.h"
#include "records/MemberInfo.h"
#include "records/OrderInfo.h"
#include "records/PcInfo.h"
#include "records/ReportInfo.h"

class CafeConsole {
public:
    CafeConsole(std::string address, std::string server)
        : address_(std::move(address)), server_(std::move(server))
    {
    }

    [[nodiscard]] Reply Ask(const std::string& word, const std::string& arguments) const;
    // The reply is "+OK ...".
    [[nodiscard]] bool Done(const std::string& word, const std::string& arguments) const;
    // The record lines of a list or record reply, without their line ends; none for a refusal.
    [[nodiscard]] std::vector<std::string> Records(const std::string& word,
                                                   const std::string& arguments) const;

    [[nodiscard]] std::optional<MemberInfo> Member(const std::string& account) const;
    [[nodiscard]] std::vector<PcInfo> Pcs() const;
    [[nodiscard]] std::optional<PcInfo> Pc(const std::string& name) const;
    [[nodiscard]] std::vector<OrderInfo> Orders() const;
    // The event log's rows from the time on (seconds since 1970).
    [[nodiscard]] std::vector<ReportInfo> Reports(int64_t from) const;

private:
    std::string address_;
    std::string server_;
};
