/*
 * Sends a café run's requests through TimedRequest, so that each is timed in the shared book, and
 * turns the replies into a yes or no or a parsed member. The operators must be filled before
 * ReadMember, which asks from the first one's address.
 */
#include "cafe/CafeRun.h"

#include "cafe/LoadRequest.h"
#include "platform/Format.h"
#include "platform/TextCodec.h"

std::string MemberAccount(int member)
{
    return platform::FormatNarrow("member%05d", member + 1);
}

CafeRun::CafeRun(const LoadOptions& loadOptions, Verdict& runVerdict)
    : options(loadOptions), verdict(runVerdict), pool(2 * loadOptions.cafePcs)
{
}

bool CafeRun::Ask(const std::string& source, const std::string& word, const std::string& arguments)
{
    const Reply reply = TimedRequest(book, source, word, arguments);
    // A request without an answer is no refusal; the book already counts it as unanswered.
    if (Answered(reply) && !Acknowledged(reply))
        ++refusals;
    return Acknowledged(reply);
}

std::optional<MemberInfo> CafeRun::ReadMember(const std::string& account)
{
    const Reply reply = TimedRequest(book, Admin().address, "membergetlistbyname", account);
    const std::vector<std::string> lines = RecordLines(reply);
    MemberInfo member;
    if (!reply.text.starts_with("+OK 1") || lines.empty() || !ParseMemberInfo(platform::FromUtf8(lines[0]), member))
        return std::nullopt;
    return member;
}

std::chrono::steady_clock::duration CafeRun::CafeMinutes(int minutes) const
{
    // The division is done in floating point: at a compression of 60, 30 café minutes become 0.5
    // real minutes, or 30 s.
    return std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::minutes(minutes) /
                                                                           options.cafeCompression);
}
