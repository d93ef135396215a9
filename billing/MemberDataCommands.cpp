// The data commands on member accounts and their photos.
#include <chrono>

#include "billing/DataCommandForms.h"
#include "billing/RecordDataCommands.h"
#include "billing/ServiceServer.h"
#include "billing/StoreDataCommands.h"
#include "billing/TariffOperations.h"
#include "platform/Format.h"
#include "platform/TextCodec.h"
#include "records/MemberInfo.h"
#include "records/MemberPhoto.h"
#include "records/PcInfo.h"
#include "records/PriceInfo.h"
#include "records/TopupMinutes.h"

namespace {

// For the photo upload that follows the first reply.
constexpr std::chrono::seconds kUploadTimeout{30};
constexpr int kUploadLineSize = 1024;

// The minutes a top-up buys on a member session: the price of the PC's group and the member's
// group ("Default" when there is none), from the session's start.
int TopupSessionMinutes(CppSQLite3DB& db, const PcInfo& pc, const std::wstring& memberGroup, float amount)
{
    PriceInfo price;
    const std::wstring priceName =
        db.PriceGetListByGroup(pc.group, memberGroup, price) == 1 && !price.name.empty() ? price.name
                                                                                         : L"Default";
    return ConvertMoneyToTime(db, priceName, amount, pc.connTime);
}

// What a memberupdate changes, each part only when its value differs. The balance is not
// among them: an update does not write it.
std::wstring MemberChanges(const MemberInfo& stored, const RequestFields& f)
{
    std::wstring changes;
    AppendChange(changes, L"Account", stored.account, f[1], !SameSqlName(stored.account, f[1]));
    const int active = ReadIntField(f[2]);
    if (active != stored.active) {
        changes += platform::Format(L"Active From %d to %d. ", stored.active, active);
    }
    AppendChange(changes, L"Expire Time", stored.expireTime, f[3], stored.expireTime != f[3]);
    AppendChange(changes, L"Last Name", stored.lastName, f[4], stored.lastName != f[4]);
    AppendChange(changes, L"First Name", stored.firstName, f[5], stored.firstName != f[5]);
    AppendChange(changes, L"Email", stored.email, f[6], stored.email != f[6]);
    AppendChange(changes, L"Phone", stored.phone, f[7], stored.phone != f[7]);
    AppendChange(changes, L"ID Card", stored.idCard, f[8], stored.idCard != f[8]);
    AppendChange(changes, L"Type", stored.group, f[10], stored.group != f[10]);
    return changes;
}

void MemberAddNew(RequestContext& context)
{
    if (const auto fields = context.RequireFields(12)) {
        const RequestFields& f = *fields;
        // The password field never reaches a report.
        (void)g_localDB.ReportAdd(
            f[0], L"", L"MEMBERADD", 0.0f, 0.0f,
            platform::Format(
                L"Account %s. Active %d. Expire Time %s. Last Name %s. First Name %s. Email %s. Phone %s. "
                L"ID Card %s. Balance %.2f. Type %s. %s",
                f[0], ReadIntField(f[2]), f[3], f[4], f[5], f[6], f[7], f[8], ReadFloatField(f[9]), f[10],
                ByOperator(f[12])));
        std::wstring message;
        const int result = g_localDB.MemberAddNew(f[0], f[1], ReadIntField(f[2]), f[3], f[4], f[5], f[6],
                                                  f[7], f[8], ReadFloatField(f[9]), f[10], f[11], message);
        ReplyChange(context, result, message);
    }
}

void MemberDelete(RequestContext& context)
{
    if (const auto fields = context.RequireFields(1)) {
        const int memberId = ReadIntField((*fields)[0]);
        MemberInfo member;
        if (g_localDB.MemberGet(memberId, member) == 1) {
            (void)g_localDB.ReportAdd(member.account, L"", L"MEMBERDELETE", 0.0f, 0.0f,
                                      ByOperator((*fields)[1]));
        }
        std::wstring message;
        const int result = g_localDB.MemberDelete(memberId, message);
        ReplyChange(context, result, message);
    }
}

void MemberUpdate(RequestContext& context)
{
    if (const auto fields = context.RequireFields(12)) {
        const RequestFields& f = *fields;
        MemberInfo stored;
        if (g_localDB.MemberGet(ReadIntField(f[0]), stored) == 1) {
            (void)g_localDB.ReportAdd(stored.account, L"", L"MEMBERUPDATE", 0.0f, 0.0f,
                                      MemberChanges(stored, f) + ByOperator(f[12]));
        }
        std::wstring message;
        const int result =
            g_localDB.MemberUpdate(ReadIntField(f[0]), f[1], ReadIntField(f[2]), f[3], f[4], f[5], f[6], f[7],
                                   f[8], ReadFloatField(f[9]), f[10], f[11], message);
        ReplyChange(context, result, message);
    }
}

void MemberChangePassword(RequestContext& context)
{
    if (const auto fields = context.RequireFields(4)) {
        const RequestFields& f = *fields;
        std::wstring message;
        const int result = g_localDB.MemberChangePassword(f[0], f[1], f[2], ReadIntField(f[3]), message);
        ReplyChange(context, result, message);
    }
}

void MemberGetStatus(RequestContext& context)
{
    context.Reply().Send(BuildCountReply(g_localDB.MemberGetStatus(context.Value())));
}

void MemberGetPhoto(RequestContext& context)
{
    std::vector<uint8_t> photo;
    std::wstring message;
    if (g_localDB.MemberGetPhotoData(ReadIntField(context.Value()), photo, message) != 1) {
        photo.clear();
    }
    context.Reply().Send(
        BuildBytesReply(std::string_view(reinterpret_cast<const char*>(photo.data()), photo.size())));
}

// "+OK 1", then the sender's "+OK <n>" line and exactly n bytes; nothing more is answered.
void MemberUpdatePhoto(RequestContext& context)
{
    const int memberId = ReadIntField(context.Value());
    MemberInfo member;
    if (g_localDB.MemberGet(memberId, member) != 1) {
        context.Reply().Send(BuildErrorReply(L"Getting account information has failed."));
        return;
    }
    if (!context.Reply().Send(BuildResultReply(true, L"1"))) {
        return;
    }
    const Deadline deadline = std::chrono::steady_clock::now() + kUploadTimeout;
    char line[kUploadLineSize] = {};
    if (!CServiceBasic::ReadLine(&context.Server(), context.Socket(), line, sizeof(line), deadline) ||
        line[0] != '+') {
        return;
    }
    const std::string_view head(line);
    const int count = head.size() > 4 ? ReadIntField(platform::FromUtf8(head.substr(4))) : 0;
    if (count <= 0 || static_cast<size_t>(count) > kMaxPhotoBytes) {
        return;
    }
    std::vector<uint8_t> photo(static_cast<size_t>(count));
    int size = count;
    if (!CServiceBasic::Receive(ReceiveFlags::WaitAll, &context.Server(), context.Socket(),
                                reinterpret_cast<char*>(photo.data()), size, deadline) ||
        size != count) {
        return;
    }
    std::wstring message;
    (void)g_localDB.MemberUpdatePhoto(memberId, photo, message);
}

} // namespace

void MemberDataCommands::RegisterHandlers(CommandHandlerRegistry& registry)
{
    // The service's top-ups lengthen running sessions by the tariff.
    SetTopupMinutesFunction(TopupSessionMinutes);
    registry.Register(CommandWord::MemberAddNew, MemberAddNew);
    registry.Register(CommandWord::MemberDelete, MemberDelete);
    registry.Register(CommandWord::MemberUpdate, MemberUpdate);
    registry.Register(CommandWord::MemberGetListAll,
                      ListOfAll(&CppSQLite3DB::MemberGetListAll, FormatMemberInfo));
    registry.Register(CommandWord::MemberGet, RecordById(&CppSQLite3DB::MemberGet, FormatMemberInfo));
    registry.Register(CommandWord::MemberGetListByName,
                      RecordByText(&CppSQLite3DB::MemberGetListByName, FormatMemberInfo));
    registry.Register(CommandWord::MemberGetListBySearch,
                      ListByText(&CppSQLite3DB::MemberGetListBySearch, FormatMemberInfo));
    registry.Register(CommandWord::MemberGetListBySearchAndType,
                      ListBySearchAndType(&CppSQLite3DB::MemberGetListBySearchAndType, FormatMemberInfo));
    registry.Register(CommandWord::MemberChangePassword, MemberChangePassword);
    registry.Register(CommandWord::MemberGetPhoto, MemberGetPhoto);
    registry.Register(CommandWord::MemberUpdatePhoto, MemberUpdatePhoto);
    registry.Register(CommandWord::MemberGetStatus, MemberGetStatus);
}
