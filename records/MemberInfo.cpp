/*
 * Turns a member into its record line and back through one shared layout, so writing and parsing
 * cannot disagree on the field order.
 */
#include "records/MemberInfo.h"

#include "records/RecordLine.h"

namespace {

constexpr RecordLayout kMemberLine(&MemberInfo::id, &MemberInfo::account, &MemberInfo::password,
                                   &MemberInfo::balance, &MemberInfo::group, &MemberInfo::lastName,
                                   &MemberInfo::firstName, &MemberInfo::expireTime, &MemberInfo::email,
                                   &MemberInfo::phone, &MemberInfo::idCard, &MemberInfo::active);

} // namespace

std::wstring FormatMemberInfo(const MemberInfo& member)
{
    // The digest is cleared in a copy, so the caller's member keeps it.
    MemberInfo sent = member;
    sent.password.clear();
    return kMemberLine.Write(sent);
}

int ParseMemberInfo(std::wstring_view line, MemberInfo& member)
{
    return kMemberLine.Parse(line, member);
}
