#pragma once
// What a command handler works with: the request's connection, its peer, its argument text
// and the writer of its reply.
#include <netinet/in.h>

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "billing/CommandCatalogue.h"
#include "billing/OperatorRights.h"
#include "billing/RequestArguments.h"
#include "platform/Socket.h"

class CServiceServer;
class ReadSnapshot;

// Sends replies on the request's connection; a reply that cannot go out whole is not retried.
class ReplyWriter {
public:
    explicit ReplyWriter(platform::SocketHandle socket) : socket_(socket) {}

    bool Send(std::string_view reply);
    [[nodiscard]] bool Failed() const { return failed_; }
    // The snapshot ends before the first reply goes out: a slow peer must not hold it.
    void EndBeforeSending(ReadSnapshot* reads) { reads_ = reads; }

private:
    platform::SocketHandle socket_;
    ReadSnapshot* reads_ = nullptr;
    bool failed_ = false;
};

// The answer to a request that carries fewer fields than its command reads.
inline constexpr std::wstring_view kInvalidParameterMessage = L"Invalid parameter.";
// The answer to a request whose money field is beyond kMoneyLimit.
inline constexpr std::wstring_view kMoneyRangeMessage = L"The amount must be between -1000000 and 1000000.";

class RequestContext {
public:
    RequestContext(CServiceServer& server, platform::SocketHandle socket, const sockaddr_in& peer, CommandWord word,
                   std::wstring argumentText)
        : server_(server), socket_(socket), peer_(peer), word_(word), argumentText_(std::move(argumentText)),
          reply_(socket)
    {
    }

    [[nodiscard]] CServiceServer& Server() const { return server_; }
    [[nodiscard]] platform::SocketHandle Socket() const { return socket_; }
    [[nodiscard]] const sockaddr_in& PeerAddress() const { return peer_; }
    [[nodiscard]] CommandWord Word() const { return word_; }
    // As sent, only CR and LF removed at its ends; read it through the forms below.
    [[nodiscard]] const std::wstring& ArgumentText() const { return argumentText_; }
    [[nodiscard]] ReplyWriter& Reply() { return reply_; }
    // The sender's operator session; none for a peer without one.
    [[nodiscard]] const std::optional<OperatorSession>& Operator() const { return operator_; }
    void SetOperator(std::optional<OperatorSession> session) { operator_ = std::move(session); }

    // The fields when the request carries at least count of them, each of the money fields
    // (by index) within kMoneyLimit; otherwise answers "-ERR Invalid parameter." or the money
    // range's message and gives none, and the handler ends.
    [[nodiscard]] std::optional<RequestFields> RequireFields(size_t count, std::initializer_list<size_t> moneyFields = {});
    [[nodiscard]] AccountPair Pair() const { return SplitAccountPair(argumentText_); }
    [[nodiscard]] QueryMap KeyValues() const { return ReadKeyValueArgument(argumentText_); }
    [[nodiscard]] std::wstring Value() const { return ReadValueArgument(argumentText_); }

private:
    CServiceServer& server_;
    platform::SocketHandle socket_;
    sockaddr_in peer_;
    CommandWord word_;
    std::wstring argumentText_;
    ReplyWriter reply_;
    std::optional<OperatorSession> operator_;
};
