/*
 * Writes and parses a group's record line through one layout, so both directions share the field
 * order id, name, description.
 */
#include "records/GroupInfo.h"

#include "records/RecordLine.h"

namespace {

constexpr RecordLayout kGroupLine(&GroupInfo::id, &GroupInfo::name, &GroupInfo::desc);

} // namespace

std::wstring FormatGroupInfo(const GroupInfo& group)
{
    return kGroupLine.Write(group);
}

int ParseGroupInfo(std::wstring_view line, GroupInfo& group)
{
    return kGroupLine.Parse(line, group);
}
