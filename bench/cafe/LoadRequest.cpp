/*
 * Wraps Ask with timing and takes replies apart. TimedRequest enters each request in the book, and
 * the other functions read the reply's first line or the record lines after it.
 */
#include "cafe/LoadRequest.h"

#include <optional>
#include <string_view>

#include "billing/ReplyForms.h"

bool Answered(const Reply& reply)
{
    // A refusal counts as answered; a reply whose connection was not closed does not, whatever its
    // text.
    return reply.sent && reply.closed && (reply.text.starts_with("+OK") || reply.text.starts_with("-ERR"));
}

Reply TimedRequest(LatencyBook& book, const std::string& source, const std::string& word,
                   const std::string& arguments, int port)
{
    const auto start = std::chrono::steady_clock::now();
    Reply reply = Ask(source, word + " " + arguments, port);
    book.Add(word, std::chrono::steady_clock::now() - start, Answered(reply));
    return reply;
}

int ListCount(const Reply& reply)
{
    const ReplyHead head = ReadReplyHead(std::string_view(reply.text).substr(0, reply.text.find('\n')));
    // -1 marks a failed reply or one without a count, and so differs from an empty list's 0.
    return (head.success ? ReadReplyCount(head.text) : std::nullopt).value_or(-1);
}

bool LogInOperator(LatencyBook& book, const std::string& source, const std::string& hostname,
                   const std::string& pair)
{
    return Acknowledged(TimedRequest(book, source, "updatesysteminfo", "hostname=" + hostname)) &&
           Acknowledged(TimedRequest(book, source, "loginadmin", pair));
}

std::vector<std::string> RecordLines(const Reply& reply)
{
    std::vector<std::string> lines;
    size_t start = reply.text.find('\n');
    // "+OK 2\r\na\r\nb\r\n" gives "a" and "b": the first line is skipped, and the final newline
    // adds no empty record.
    while (start != std::string::npos && start + 1 < reply.text.size()) {
        const size_t end = reply.text.find('\n', start + 1);
        std::string line = reply.text.substr(start + 1, end == std::string::npos ? end : end - start - 1);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(std::move(line));
        start = end;
    }
    return lines;
}
