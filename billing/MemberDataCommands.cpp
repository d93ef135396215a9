// The data commands on member accounts and their photos, and the customer import. Only an
// Admin's session sees and changes the staff accounts.
#include <algorithm>
#include <chrono>
#include <functional>

#include "billing/BillingLock.h"
#include "billing/DataCommandForms.h"
#include "billing/OperatorRights.h"
#include "billing/PcListRefresh.h"
#include "billing/RecordDataCommands.h"
#include "billing/ServiceServer.h"
#include "billing/StoreDataCommands.h"
#include "billing/TariffOperations.h"
#include "platform/AsciiCase.h"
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
    AppendChange(changes, L"Account", stored.account, f[1], !platform::EqualsAsciiNoCase(stored.account, f[1]));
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

// The 13 fields of memberaddnew and memberimport: account, password, active, expiry date, last
// name, first name, e-mail, phone, ID card, balance, group, photo file, op. None when the
// request is refused, answered already: too few fields, or a staff group from a Cashier.
std::optional<RequestFields> NewMemberFields(RequestContext& context)
{
    auto fields = context.RequireFields(12, {9});
    if (fields && !MayHandleAccount(context.Operator(), (*fields)[10])) {
        context.Reply().Send(BuildNoPermissionReply());
        return std::nullopt;
    }
    return fields;
}

// The account's data without the password field, which never reaches a report.
std::wstring NewMemberDescription(const RequestContext& context, const RequestFields& f)
{
    return platform::Format(
        L"Account %s. Active %d. Expire Time %s. Last Name %s. First Name %s. Email %s. Phone %s. "
        L"ID Card %s. Balance %.2f. Type %s. %s",
        f[0], ReadIntField(f[2]), f[3], f[4], f[5], f[6], f[7], f[8], ReadFloatField(f[9]), f[10],
        ByOperator(context.Operator()));
}

// The account starts without a password; a photo file is read only from the Photos folder.
int AddNewMember(const RequestFields& f, std::wstring& message)
{
    return g_localDB.MemberAddNew(f[0], f[1], ReadIntField(f[2]), f[3], f[4], f[5], f[6], f[7], f[8],
                                  ReadFloatField(f[9]), f[10], f[11], message);
}

void MemberAddNew(RequestContext& context)
{
    if (const auto fields = NewMemberFields(context)) {
        (void)g_localDB.ReportAdd((*fields)[0], L"", L"MEMBERADD", 0.0f, 0.0f,
                                  NewMemberDescription(context, *fields));
        std::wstring message;
        const int result = AddNewMember(*fields, message);
        ReplyChange(context, result, message);
    }
}

// One account of another café's records: its data before, its outcome after the operation.
void MemberImport(RequestContext& context)
{
    const auto fields = NewMemberFields(context);
    if (!fields) {
        return;
    }
    const std::wstring& account = (*fields)[0];
    (void)g_localDB.ReportAdd(L"", L"", L"MEMBERIMPORT", 0.0f, 0.0f, NewMemberDescription(context, *fields));
    std::wstring message;
    const int result = AddNewMember(*fields, message);
    PostPcListRefresh();
    (void)g_localDB.ReportAdd(L"", L"", L"MEMBERIMPORT", 0.0f, 0.0f,
                              result == 1
                                  ? platform::Format(L"Import account [%s] succeed.", account)
                                  : platform::Format(L"Import account [%s] failed. %s", account, message));
    ReplyChange(context, result, message);
}

// The member of the id (id -1 when there is none: the operation reports it); none, with the
// refusal answered, when the session may not change it. The caller holds the billing lock, so
// that the group cannot change before the operation.
std::optional<MemberInfo> StoredMemberToChange(RequestContext& context, int memberId)
{
    MemberInfo stored;
    if (g_localDB.MemberGet(memberId, stored) != 1) {
        return MemberInfo{};
    }
    if (!MayHandleAccount(context.Operator(), stored.group)) {
        context.Reply().Send(BuildNoPermissionReply());
        return std::nullopt;
    }
    return stored;
}

void MemberDelete(RequestContext& context)
{
    if (const auto fields = context.RequireFields(1)) {
        const int memberId = ReadIntField((*fields)[0]);
        const auto billing = LockBilling();
        const auto member = StoredMemberToChange(context, memberId);
        if (!member) {
            return;
        }
        if (member->id >= 0) {
            (void)g_localDB.ReportAdd(member->account, L"", L"MEMBERDELETE", 0.0f, 0.0f,
                                      ByOperator(context.Operator()));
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
        const auto billing = LockBilling();
        const auto stored = StoredMemberToChange(context, ReadIntField(f[0]));
        if (!stored) {
            return;
        }
        if (!MayHandleAccount(context.Operator(), f[10])) {
            context.Reply().Send(BuildNoPermissionReply());
            return;
        }
        if (stored->id >= 0) {
            (void)g_localDB.ReportAdd(stored->account, L"", L"MEMBERUPDATE", 0.0f, 0.0f,
                                      MemberChanges(*stored, f) + ByOperator(context.Operator()));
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

// A Cashier learns nothing of a staff account, not even whether it is logged in.
void MemberGetStatus(RequestContext& context)
{
    MemberInfo member;
    if (g_localDB.MemberGetListByName(context.Value(), member) == 1 &&
        !MayHandleAccount(context.Operator(), member.group)) {
        context.Reply().Send(BuildNoPermissionReply());
        return;
    }
    context.Reply().Send(BuildCountReply(g_localDB.MemberGetStatus(context.Value())));
}

// A staff account's photo is no more shown to a Cashier than its record.
void MemberGetPhoto(RequestContext& context)
{
    const int memberId = ReadIntField(context.Value());
    MemberInfo member;
    std::vector<uint8_t> photo;
    std::wstring message;
    if (g_localDB.MemberGet(memberId, member) != 1 || !MayHandleAccount(context.Operator(), member.group) ||
        g_localDB.MemberGetPhotoData(memberId, photo, message) != 1) {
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
    if (!MayHandleAccount(context.Operator(), member.group)) {
        context.Reply().Send(BuildNoPermissionReply());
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

bool HiddenFrom(const RequestContext& context, const MemberInfo& member)
{
    return !MayHandleAccount(context.Operator(), member.group);
}

// A getter of one member; a staff account is not found for a Cashier.
CommandHandler MemberRecord(std::function<int(const RequestContext&, MemberInfo&)> get)
{
    return [get = std::move(get)](RequestContext& context) {
        MemberInfo member;
        const int result = get(context, member) == 1 && !HiddenFrom(context, member) ? 1 : 0;
        ReplyRecord(context, result, member, FormatMemberInfo);
    };
}

// A list getter of members; a Cashier's list leaves out the staff accounts.
CommandHandler MemberList(std::function<int(const RequestContext&, std::vector<MemberInfo>&)> get)
{
    return [get = std::move(get)](RequestContext& context) {
        std::vector<MemberInfo> list;
        const int result = get(context, list);
        std::erase_if(list, [&](const MemberInfo& member) { return HiddenFrom(context, member); });
        ReplyList(context, result, list, FormatMemberInfo);
    };
}

} // namespace

void MemberDataCommands::RegisterHandlers(CommandHandlerRegistry& registry)
{
    // The service's top-ups lengthen running sessions by the tariff.
    SetTopupMinutesFunction(TopupSessionMinutes);
    registry.Register(CommandWord::MemberAddNew, MemberAddNew);
    registry.Register(CommandWord::MemberDelete, MemberDelete);
    registry.Register(CommandWord::MemberUpdate, MemberUpdate);
    registry.Register(CommandWord::MemberImport, MemberImport);
    registry.Register(CommandWord::MemberGetListAll, MemberList([](const RequestContext&, auto& list) {
                          return g_localDB.MemberGetListAll(list);
                      }));
    registry.Register(CommandWord::MemberGet,
                      MemberRecord([](const RequestContext& context, MemberInfo& member) {
                          return g_localDB.MemberGet(ReadIntField(context.Value()), member);
                      }));
    registry.Register(CommandWord::MemberGetListByName,
                      MemberRecord([](const RequestContext& context, MemberInfo& member) {
                          return g_localDB.MemberGetListByName(context.Value(), member);
                      }));
    registry.Register(CommandWord::MemberGetListBySearch,
                      MemberList([](const RequestContext& context, auto& list) {
                          return g_localDB.MemberGetListBySearch(context.Value(), list);
                      }));
    registry.Register(CommandWord::MemberGetListBySearchAndType,
                      MemberList([](const RequestContext& context, auto& list) {
                          const RequestFields fields(context.ArgumentText());
                          return g_localDB.MemberGetListBySearchAndType(fields[0], fields[1], list);
                      }));
    registry.Register(CommandWord::MemberChangePassword, MemberChangePassword);
    registry.Register(CommandWord::MemberGetPhoto, MemberGetPhoto);
    registry.Register(CommandWord::MemberUpdatePhoto, MemberUpdatePhoto);
    registry.Register(CommandWord::MemberGetStatus, MemberGetStatus);
}
