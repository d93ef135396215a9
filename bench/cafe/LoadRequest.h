#pragma once
// One request of the load, from a peer's address to the service, timed and written into the
// book under its command word.
#include <string>
#include <vector>

#include "cafe/LatencyBook.h"
#include "faults/support/BillingClient.h"

// The service answered in one of the protocol's reply forms and closed the connection.
[[nodiscard]] bool Answered(const Reply& reply);

Reply TimedRequest(LatencyBook& book, const std::string& source, const std::string& word,
                   const std::string& arguments, int port = kBillingPort);

// The count of a "+OK %d" list reply; -1 for any other reply.
[[nodiscard]] int ListCount(const Reply& reply);

// Registers the console's PC under the host name and logs the account|password pair in on it.
[[nodiscard]] bool LogInOperator(LatencyBook& book, const std::string& source, const std::string& hostname,
                                 const std::string& pair);

// The record lines after the first line of a list or record reply, without their line ends.
[[nodiscard]] std::vector<std::string> RecordLines(const Reply& reply);
