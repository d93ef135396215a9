#include "billing/TariffOperations.h"

#include <ctime>
#include <optional>

#include "records/DataOperation.h"
#include "records/RecordLine.h"

namespace {

template <typename Record> const Record* OrNull(const std::optional<Record>& record)
{
    return record ? &*record : nullptr;
}

// The records a PC's session is charged by. A remote getter that finds nothing leaves its
// record as it was, so a record counts as found by its id.
struct SessionRecords {
    PcInfo pc;
    std::optional<MemberInfo> member;
    std::optional<PriceInfo> price;
};

std::optional<SessionRecords> FetchSessionRecords(CppSQLite3DB& db, int pcId)
{
    SessionRecords records;
    if (db.PcGet(pcId, records.pc) != 1 || records.pc.id != pcId) {
        return std::nullopt;
    }
    MemberInfo member;
    if (!records.pc.loginAccount.empty() && db.MemberGetListByName(records.pc.loginAccount, member) == 1 &&
        member.id != -1) {
        records.member = std::move(member);
    }
    PriceInfo price;
    if (db.PriceGetListByGroup(records.pc.group, PriceMemberGroup(OrNull(records.member)), price) == 1 &&
        price.id != -1) {
        records.price = std::move(price);
    }
    return records;
}

std::optional<PriceInfo> FetchPrice(CppSQLite3DB& db, const std::wstring& name)
{
    PriceInfo price;
    if (db.PriceGetListByName(name, price) == 1 && price.id != -1) {
        return price;
    }
    return std::nullopt;
}

// The amount line of the service's answer; 0 for a failed or empty answer.
float RemoteMoney(const wchar_t* word, const RemoteArguments& arguments)
{
    const RemoteReply reply = SendRemote(word, arguments);
    return reply.result == 1 && !reply.lines.empty() ? ReadFloatField(reply.lines.front()) : 0.0f;
}

} // namespace

TariffClock CurrentTariffClock()
{
    return TariffClock{static_cast<int64_t>(std::time(nullptr)), LocalWeekPosition};
}

float PcGetCost(CppSQLite3DB& db, int pcId, int extraMinutes, int roundPartialMinute,
                const TariffClock& clock)
{
    if (db.IsRemote()) {
        return RemoteMoney(L"pcgetcost",
                           RemoteArguments().Int(pcId).Int(extraMinutes).Int(roundPartialMinute));
    }
    const std::optional<SessionRecords> records = FetchSessionRecords(db, pcId);
    if (!records) {
        return 0.0f;
    }
    return ComputePcCost(records->pc, OrNull(records->member), OrNull(records->price), extraMinutes,
                         roundPartialMinute != 0, clock);
}

int ConvertMoneyToTime(CppSQLite3DB& db, const std::wstring& priceName, float money, int64_t start,
                       const TariffClock& clock)
{
    const std::optional<PriceInfo> price = FetchPrice(db, priceName);
    return price ? ComputeMoneyToTime(*price, money, start, clock) : 0;
}

int PcGetBalanceMinutes(CppSQLite3DB& db, int pcId, const TariffClock& clock)
{
    const std::optional<SessionRecords> records = FetchSessionRecords(db, pcId);
    if (!records) {
        return 0;
    }
    return ComputeBalanceMinutes(records->pc, OrNull(records->member), OrNull(records->price), clock);
}

float ConvertTimeToMoney(CppSQLite3DB& db, const std::wstring& priceName, int minutes,
                         const TariffClock& clock)
{
    if (db.IsRemote()) {
        return RemoteMoney(L"converttimetomoney", RemoteArguments().Text(priceName).Int(minutes));
    }
    const std::optional<PriceInfo> price = FetchPrice(db, priceName);
    return price ? ComputeTimeToMoney(*price, minutes, clock) : 0.0f;
}
