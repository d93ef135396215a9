/*
 * Turns a PC record into its record line and back through the single layout kPcLine, so that a
 * field moved there changes writing and parsing together, and lines written with the old layout no
 * longer match.
 */
#include "records/PcInfo.h"

#include "records/RecordLine.h"

namespace {

constexpr RecordLayout kPcLine(&PcInfo::id, &PcInfo::ip, &PcInfo::name, &PcInfo::status, &PcInfo::netmask,
                               &PcInfo::gateway, &PcInfo::dns, &PcInfo::mac, &PcInfo::netSpeed,
                               &PcInfo::usedTime, &PcInfo::loginAccount, &PcInfo::balance, &PcInfo::connTime,
                               &PcInfo::disconnTime, &PcInfo::comment, &PcInfo::bonus, &PcInfo::position,
                               &PcInfo::group);

} // namespace

std::wstring FormatPcInfo(const PcInfo& pc)
{
    return kPcLine.Write(pc);
}

int ParsePcInfo(std::wstring_view line, PcInfo& pc)
{
    return kPcLine.Parse(line, pc);
}
