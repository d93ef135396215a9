// The data commands on prices.
#include "billing/OperatorRights.h"
#include "billing/StoreDataCommands.h"
#include "platform/AsciiCase.h"
#include "platform/Format.h"
#include "records/PriceInfo.h"

namespace {

// The 14 price fields from the index on, in the order of the price's record after its id.
PriceInfo ReadPriceFields(const RequestFields& f, size_t first)
{
    // Offsets are relative to the first field, so one reader serves the add form, which starts at
    // 0, and the update form, which starts at 1 behind the id. The caller must have made sure that
    // the fields up to first + 13 exist, and must set the id itself.
    PriceInfo price;
    price.name = f[first];
    price.price1 = ReadFloatField(f[first + 1]);
    price.price1Position = f[first + 2];
    price.price2 = ReadFloatField(f[first + 3]);
    price.price2Position = f[first + 4];
    price.price3 = ReadFloatField(f[first + 5]);
    price.price3Position = f[first + 6];
    price.price4 = ReadFloatField(f[first + 7]);
    price.price4Position = f[first + 8];
    price.dynamicEnable = ReadIntField(f[first + 9]);
    price.dynamicPrice = f[first + 10];
    price.round = ReadFloatField(f[first + 11]);
    price.pcGroup = f[first + 12];
    price.memberGroup = f[first + 13];
    return price;
}

// Matches the offsets 0 to 13 in ReadPriceFields; a field added there must be counted here too.
// PriceUpdate asks for one more, for the id.
constexpr size_t kPriceFieldCount = 14;

void PriceAddNew(RequestContext& context)
{
    // The indexes in the list are those of price1 to price4 in the add form. They must move along
    // if the field order in ReadPriceFields changes.
    if (const auto fields = context.RequireFields(kPriceFieldCount, {1, 3, 5, 7})) {
        const PriceInfo price = ReadPriceFields(*fields, 0);
        (void)g_localDB.ReportAdd(
            L"", L"", L"PRICEADD", 0.0f, 0.0f,
            platform::Format(L"Name %s. %s", price.name, ByOperator(context.Operator())));
        std::wstring message;
        const int result = g_localDB.PriceAddNew(price, message);
        ReplyChange(context, result, message);
    }
}

void PriceUpdate(RequestContext& context)
{
    // The same four prices as in PriceAddNew, each one place further on because the id comes
    // first.
    if (const auto fields = context.RequireFields(kPriceFieldCount + 1, {2, 4, 6, 8})) {
        PriceInfo price = ReadPriceFields(*fields, 1);
        price.id = ReadIntField((*fields)[0]);
        PriceInfo stored;
        // Read before the update, since the old name is gone afterwards. When no row has the id,
        // no event row is written and the result of PriceUpdate alone decides the answer.
        if (g_localDB.PriceGet(price.id, stored) == 1) {
            // A change of letter case only is not reported as a rename: "Day" to "DAY" gives "Name
            // DAY.", while "Day" to "Night" gives "Name From Day to Night.".
            const std::wstring name =
                platform::EqualsAsciiNoCase(stored.name, price.name)
                    ? platform::Format(L"Name %s. ", price.name)
                    : platform::Format(L"Name From %s to %s. ", stored.name, price.name);
            (void)g_localDB.ReportAdd(L"", L"", L"PRICEUPDATE", 0.0f, 0.0f,
                                      name + ByOperator(context.Operator()));
        }
        std::wstring message;
        const int result = g_localDB.PriceUpdate(price, message);
        ReplyChange(context, result, message);
    }
}

void PriceDelete(RequestContext& context)
{
    if (const auto fields = context.RequireFields(1)) {
        const std::wstring& name = (*fields)[0];
        std::wstring message;
        const int result = g_localDB.PriceDelete(name, message);
        // The event row follows the delete and depends on its result, so a delete that did not
        // succeed leaves no PRICEDELETE event.
        if (result == 1)
            (void)g_localDB.ReportAdd(L"", L"", L"PRICEDELETE", 0.0f, 0.0f,
                                      platform::Format(L"Name %s. %s", name, ByOperator(context.Operator())));
        ReplyChange(context, result, message);
    }
}

void PriceGetListByGroup(RequestContext& context)
{
    // Takes the fields straight from the argument text instead of through RequireFields, so no
    // field count is demanded and no parameter error is answered here. The two texts go to the
    // lookup in the order they were sent.
    const RequestFields fields(context.ArgumentText());
    PriceInfo price;
    const int result = g_localDB.PriceGetListByGroup(fields[0], fields[1], price);
    ReplyRecord(context, result, price, FormatPriceInfo);
}

} // namespace

// Changes have handlers of their own, and so does the lookup by two fields, which the single-text
// helper cannot serve. The other reads pair a database getter with FormatPriceInfo, so every price
// goes out in the same record form.
void PriceDataCommands::RegisterHandlers(CommandHandlerRegistry& registry)
{
    registry.Register(CommandWord::PriceAddNew, PriceAddNew);
    registry.Register(CommandWord::PriceDelete, PriceDelete);
    registry.Register(CommandWord::PriceUpdate, PriceUpdate);
    registry.Register(CommandWord::PriceGetListAll,
                      ListOfAll(&CppSQLite3DB::PriceGetListAll, FormatPriceInfo));
    registry.Register(CommandWord::PriceGet, RecordById(&CppSQLite3DB::PriceGet, FormatPriceInfo));
    registry.Register(CommandWord::PriceGetListByName,
                      RecordByText(&CppSQLite3DB::PriceGetListByName, FormatPriceInfo));
    registry.Register(CommandWord::PriceGetListByPcGroup,
                      RecordByText(&CppSQLite3DB::PriceGetListByPcGroup, FormatPriceInfo));
    registry.Register(CommandWord::PriceGetListByMemberGroup,
                      RecordByText(&CppSQLite3DB::PriceGetListByMemberGroup, FormatPriceInfo));
    registry.Register(CommandWord::PriceGetListByGroup, PriceGetListByGroup);
}
