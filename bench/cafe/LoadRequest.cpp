#include "cafe/LoadRequest.h"

#include <cstdlib>

bool Answered(const Reply& reply)
{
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
    if (!reply.text.starts_with("+OK "))
        return -1;
    char* end = nullptr;
    const long count = std::strtol(reply.text.c_str() + 4, &end, 10);
    return end == reply.text.c_str() + 4 ? -1 : static_cast<int>(count);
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
