/*
 * Turns the service's text replies into typed records. Requests go through Ask; Records cuts an
 * accepted reply into lines, and ParseAll makes records of them for Member, Pcs, Orders and
 * Reports. A refused request and an empty list look the same to callers of these, so a test that
 * must tell them apart needs Ask or Done.
 */
#include "cafe/CafeConsole.h"

#include <ctime>

#include "platform/TextCodec.h"

namespace {

// Reports are asked up to this far past now, so that the rows of the last second are in.
constexpr int64_t kReportSlack = 60;

template <typename Record, typename Parse>
std::vector<Record> ParseAll(const std::vector<std::string>& lines, Parse parse)
{
    std::vector<Record> records;
    for (const std::string& line : lines) {
        // Made anew for each line, so that nothing of a line that failed to parse carries over.
        // Such a line is left out silently.
        Record record;
        if (parse(platform::FromUtf8(line), record) == 1)
            records.push_back(std::move(record));
    }
    return records;
}

} // namespace

Reply CafeConsole::Ask(const std::string& word, const std::string& arguments) const
{
    return AskServer(address_, server_, word + " " + arguments);
}

bool CafeConsole::Done(const std::string& word, const std::string& arguments) const
{
    return Acknowledged(Ask(word, arguments));
}

std::vector<std::string> CafeConsole::Records(const std::string& word, const std::string& arguments) const
{
    const Reply reply = Ask(word, arguments);
    std::vector<std::string> lines;
    if (!Acknowledged(reply))
        return lines;
    // The status line is skipped by starting at its line end. For "+OK\na\nb\n", start 3 and end 5
    // give "a", start 5 and end 7 give "b", and start 7 stops the loop as nothing follows it. A
    // last line without a line end runs to the end of the text.
    for (size_t start = reply.text.find('\n'); start != std::string::npos && start + 1 < reply.text.size();) {
        const size_t end = reply.text.find('\n', start + 1);
        std::string line = reply.text.substr(start + 1, end == std::string::npos ? end : end - start - 1);
        if (line.ends_with('\r'))
            line.pop_back();
        if (!line.empty())
            lines.push_back(std::move(line));
        start = end;
    }
    return lines;
}

std::optional<MemberInfo> CafeConsole::Member(const std::string& account) const
{
    std::vector<MemberInfo> members =
        ParseAll<MemberInfo>(Records("membergetlistbyname", account), ParseMemberInfo);
    // Several matches are refused like none, so the caller never gets an arbitrary one of them.
    if (members.size() != 1)
        return std::nullopt;
    return members.front();
}

std::vector<PcInfo> CafeConsole::Pcs() const
{
    return ParseAll<PcInfo>(Records("pcgetlistall", ""), ParsePcInfo);
}

std::optional<PcInfo> CafeConsole::Pc(const std::string& name) const
{
    // The names are compared as UTF-8 bytes, so case counts; the first match is returned.
    for (PcInfo& pc : Pcs())
        if (platform::ToUtf8(pc.name) == name)
            return pc;
    return std::nullopt;
}

std::vector<OrderInfo> CafeConsole::Orders() const
{
    return ParseAll<OrderInfo>(Records("ordergetlistall", ""), ParseOrderInfo);
}

std::vector<ReportInfo> CafeConsole::Reports(int64_t from) const
{
    const std::string range =
        platform::ToUtf8(FormatReportDate(from)) + "\t" +
        platform::ToUtf8(FormatReportDate(static_cast<int64_t>(std::time(nullptr)) + kReportSlack));
    return ParseAll<ReportInfo>(Records("reportgetlistall", range), ParseReportInfo);
}
