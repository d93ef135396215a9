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
