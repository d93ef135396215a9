/*
 * Looks a command word up in a fixed list, by linear search and without any state. A word that is
 * not listed counts as writing, so a new command stays off the read-only path until it is entered
 * here.
 */
#include "billing/ReadOnlyCommands.h"

#include <algorithm>
#include <iterator>

namespace {

using enum CommandWord;

// List a word only when its handler writes nothing at all, not even an event-log row:
// ReportDelete, which deletes and also adds a row, is absent.
constexpr CommandWord kReadOnlyWords[] = {
    UpdateInfo,
    PcGetListAll, PcGet, PcGetListByName, PcGetListByIp, PcGetListBySearchAndType, PcGetCost,
    PcGroupGetListAll, PcGroupGet, PcGroupGetListByName,
    MemberGetListAll, MemberGet, MemberGetListByName, MemberGetListBySearch, MemberGetListBySearchAndType,
    MemberGetPhoto, MemberGetStatus,
    MemberGroupGetListAll, MemberGroupGet, MemberGroupGetListByName,
    PriceGetListAll, PriceGet, PriceGetListByName, PriceGetListByPcGroup, PriceGetListByMemberGroup,
    PriceGetListByGroup, ConvertTimeToMoney,
    ReportGetListAll, ReportGetListByType,
    ProductGroupGetListAll, ProductGroupGet, ProductGroupGetListByName,
    ProductGetListAll, ProductGet, ProductGetListByName, ProductGetListByGroup, ProductGetListBySearch,
    OrderGetListAll, OrderGet, OrderGetListByPc,
    ConfigGetByKey,
};

} // namespace

bool ReadsOnly(CommandWord word)
{
    return std::find(std::begin(kReadOnlyWords), std::end(kReadOnlyWords), word) != std::end(kReadOnlyWords);
}
