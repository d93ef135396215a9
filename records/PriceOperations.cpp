// The data operations on table_price.
#include "platform/AsciiCase.h"
#include "platform/Format.h"
#include "records/DataOperation.h"
#include "records/PriceInfo.h"
#include "records/PriceTexts.h"
#include "records/RecordLine.h"

namespace {

// Compared without ASCII case wherever a name or group is tested, but bound exactly as written
// here when the fallback price is looked up.
constexpr const wchar_t* kDefaultName = L"Default";

// One column list for the selects below, so that each of them returns every column that
// ReadPriceRow asks for by name. A new column has to be added here, in ReadPriceRow, and in the
// INSERT and UPDATE texts with their bindings.
#define PRICE_COLUMNS                                                                                        \
    L"price_id, price_name, price_price1, price_price1_position, price_price2, price_price2_position, "      \
    L"price_price3, price_price3_position, price_price4, price_price4_position, price_dynamic_enable, "      \
    L"price_dynamic_price, price_round, price_pc_group, price_member_group"

constexpr SqlText kSelectAll = L"SELECT " PRICE_COLUMNS L" FROM table_price ORDER BY price_id";
constexpr SqlText kSelectById = L"SELECT " PRICE_COLUMNS L" FROM table_price WHERE price_id = ?";
constexpr SqlText kSelectByName = L"SELECT " PRICE_COLUMNS L" FROM table_price WHERE price_name = ? "
                                  L"ORDER BY price_id LIMIT 1";
// Several prices may share a PC group, since only the pair of groups is refused when taken twice.
// The lowest id then wins, which keeps the answer the same from call to call.
constexpr SqlText kSelectByPcGroup = L"SELECT " PRICE_COLUMNS L" FROM table_price WHERE price_pc_group = ? "
                                     L"ORDER BY price_id LIMIT 1";
constexpr SqlText kSelectByMemberGroup = L"SELECT " PRICE_COLUMNS L" FROM table_price "
                                         L"WHERE price_member_group = ? ORDER BY price_id LIMIT 1";
// Group names compare exactly, also where the column would compare without case.
constexpr SqlText kSelectByPair = L"SELECT " PRICE_COLUMNS L" FROM table_price "
                                  L"WHERE price_pc_group = ? COLLATE BINARY AND price_member_group = ? "
                                  L"COLLATE BINARY ORDER BY price_id LIMIT 1";

#undef PRICE_COLUMNS

// Fields are fetched by column name, so the order in the select does not matter, but a select that
// leaves one of these columns out cannot be used with this reader.
void ReadPriceRow(const CppSQLite3Query& row, PriceInfo& price)
{
    // The database hands out doubles while the record keeps floats; 0.0 is the value to fall back
    // on when the column holds none.
    const auto money = [&](const wchar_t* column) {
        return static_cast<float>(row.GetFloatField(column, 0.0));
    };
    price.id = row.GetIntField(L"price_id");
    price.name = row.GetStringField(L"price_name");
    price.price1 = money(L"price_price1");
    price.price1Position = row.GetStringField(L"price_price1_position");
    price.price2 = money(L"price_price2");
    price.price2Position = row.GetStringField(L"price_price2_position");
    price.price3 = money(L"price_price3");
    price.price3Position = row.GetStringField(L"price_price3_position");
    price.price4 = money(L"price_price4");
    price.price4Position = row.GetStringField(L"price_price4_position");
    price.dynamicEnable = row.GetIntField(L"price_dynamic_enable");
    price.dynamicPrice = row.GetStringField(L"price_dynamic_price");
    // The fallback is 0.1, the same as the default in PriceInfo, and not 0 as for the amounts,
    // because 0 would switch rounding off.
    price.round = static_cast<float>(row.GetFloatField(L"price_round", 0.1));
    price.pcGroup = row.GetStringField(L"price_pc_group");
    price.memberGroup = row.GetStringField(L"price_member_group");
}

// Runs a select for a single price, with the keys bound to its placeholders in the order given.
// The result is that of ReadFirstRow: 1 with the record filled from the first row, 0 when no row
// matches.
template <typename... Keys>
int LocalPrice(CppSQLite3DB& db, SqlText sql, PriceInfo& price, const Keys&... keys)
{
    // Taken outside the lambda, so that the statement inside it is gone before the lock is
    // released.
    const auto lock = db.LockOperations();
    return RunLocalOperation([&] {
        CppSQLite3Statement select = BoundStatement(db, sql, keys...);
        return ReadFirstRow(select, price, ReadPriceRow);
    });
}

// The price holding the pair, other than the one named (compared without case); empty when none.
std::wstring PairHolder(CppSQLite3DB& db, const PriceInfo& price, const std::wstring& ownName)
{
    PriceInfo holder;
    CppSQLite3Statement select = BoundStatement(db, kSelectByPair, price.pcGroup, price.memberGroup);
    // When a price is changed, ownName is its stored name, so a price that keeps its pair does not
    // block itself. When one is added, ownName is empty and a named holder of the pair always
    // counts.
    if (ReadFirstRow(select, holder, ReadPriceRow) == 1 && !platform::EqualsAsciiNoCase(holder.name, ownName)) {
        return holder.name;
    }
    return {};
}

// The price's texts as they are stored: cleaned of TAB, CR and LF.
PriceInfo CleanPrice(const PriceInfo& price)
{
    // Works on a copy and leaves the caller's record as it is. The checks and the write both have
    // to use this copy, or a name could pass the duplicate check in one form and be stored in
    // another.
    PriceInfo clean = price;
    for (std::wstring* text :
         {&clean.name, &clean.price1Position, &clean.price2Position, &clean.price3Position,
          &clean.price4Position, &clean.dynamicPrice, &clean.pcGroup, &clean.memberGroup}) {
        *text = CleanRecordText(*text);
    }
    return clean;
}

// The refusals that adding and changing share: the texts, then the group pair.
bool RefusePrice(CppSQLite3DB& db, const PriceInfo& price, const std::wstring& ownName, std::wstring& message)
{
    // The texts come first because they need no query. The message is set only on a refusal, so
    // the caller can still write its own on success.
    if (const auto refusal = CheckPriceTexts(price)) {
        message = *refusal;
        return true;
    }
    const std::wstring holder = PairHolder(db, price, ownName);
    if (!holder.empty()) {
        message = platform::Format(L"This group setting has been used by [%s]!", holder);
        return true;
    }
    return false;
}

// Runs the statement with the 14 columns of the price bound in their order, then the extra values.
template <typename... Extra>
void ExecuteWithPrice(CppSQLite3DB& db, SqlText sql, const PriceInfo& p, const Extra&... extra)
{
    // This order has to match the column order in both the INSERT and the UPDATE text, since the
    // placeholders are filled by position. The extra values land behind the 14 columns, where the
    // UPDATE has its WHERE price_id = ?.
    ExecuteBound(db, sql, p.name, p.price1, p.price1Position, p.price2, p.price2Position, p.price3,
                 p.price3Position, p.price4, p.price4Position, p.dynamicEnable, p.dynamicPrice, p.round,
                 p.pcGroup, p.memberGroup, extra...);
}

// Takes the arguments by value, so that a caller can put fields in front: a change passes the id
// first, while an addition starts from an empty list. The operator goes last in both cases.
RemoteArguments PriceFields(RemoteArguments arguments, const PriceInfo& price)
{
    arguments.Text(price.name)
        .Money(price.price1)
        .Text(price.price1Position)
        .Money(price.price2)
        .Text(price.price2Position)
        .Money(price.price3)
        .Text(price.price3Position)
        .Money(price.price4)
        .Text(price.price4Position)
        .Int(price.dynamicEnable)
        .Text(price.dynamicPrice)
        .Money(price.round)
        .Text(price.pcGroup)
        .Text(price.memberGroup)
        .Operator();
    return arguments;
}

} // namespace

int CppSQLite3DB::PriceAddNew(const PriceInfo& price, std::wstring& message)
{
    if (IsRemote()) {
        // The texts are sent as they are; cleaning and refusals belong to the local branch below.
        return RemoteChange(L"priceaddnew", PriceFields(RemoteArguments(), price), &message);
    }
    // Held across the checks and the insert, so that no other operation under this lock can take
    // the name or the group pair in between.
    const auto lock = LockOperations();
    return RunLocalChange(message, [&] {
        const PriceInfo clean = CleanPrice(price);
        // Compares the cleaned name, the one that will be stored: a name that differs only by a
        // TAB that cleaning takes out counts as the same.
        if (ExecuteScalar(L"SELECT count(*) FROM table_price WHERE price_name = ?", clean.name) > 0) {
            message = L"Price name already exists!";
            return 0;
        }
        // A new price has no stored name yet, hence the empty one.
        if (RefusePrice(*this, clean, std::wstring(), message)) {
            return 0;
        }
        // The id in the given record is not used; price_id is missing from the columns and is left
        // to the database.
        ExecuteWithPrice(
            *this,
            L"INSERT INTO table_price (price_name, price_price1, price_price1_position, price_price2, "
            L"price_price2_position, price_price3, price_price3_position, price_price4, "
            L"price_price4_position, price_dynamic_enable, price_dynamic_price, price_round, "
            L"price_pc_group, price_member_group) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
            clean);
        message = L"New price was added successfully!";
        return 1;
    });
}

int CppSQLite3DB::PriceDelete(const std::wstring& name, std::wstring& message)
{
    if (IsRemote()) {
        return RemoteChange(L"pricedelete", RemoteArguments().Text(name).Operator(), &message);
    }
    const auto lock = LockOperations();
    return RunLocalChange(message, [&] {
        // Tested before the DELETE and without case, so "default" is refused just like "Default".
        // PriceGetListByGroup falls back on the price of this name.
        if (platform::EqualsAsciiNoCase(name, kDefaultName)) {
            message = L"You cannot delete the default price!";
            return 0;
        }
        // The number of deleted rows tells a missing name from a successful delete, so no separate
        // lookup is needed.
        if (ExecuteBound(*this, L"DELETE FROM table_price WHERE price_name = ?", name) == 0) {
            message = L"The price does not exist.";
            return 0;
        }
        message = L"The price was deleted successfully!";
        return 1;
    });
}

int CppSQLite3DB::PriceUpdate(const PriceInfo& price, std::wstring& message)
{
    if (IsRemote()) {
        // The id travels in front of the same fields that an addition sends.
        return RemoteChange(L"priceupdate", PriceFields(RemoteArguments().Int(price.id), price), &message);
    }
    const auto lock = LockOperations();
    return RunLocalChange(message, [&] {
        const PriceInfo clean = CleanPrice(price);
        PriceInfo stored;
        // The stored row is needed for more than the existence check: its name decides whether
        // this is the default price and which holder of the pair is the price itself.
        CppSQLite3Statement select = BoundStatement(*this, kSelectById, clean.id);
        if (ReadFirstRow(select, stored, ReadPriceRow) == 0) {
            message = L"Invalid price. Please select a price first.";
            return 0;
        }
        // Only a rename is refused. The amounts, hours, curve and groups of the default price may
        // still be changed.
        if (platform::EqualsAsciiNoCase(stored.name, kDefaultName) && !platform::EqualsAsciiNoCase(clean.name, kDefaultName)) {
            message = L"You cannot update the default price name.";
            return 0;
        }
        // Leaving out the own id lets a price be saved under the name it already has.
        if (ExecuteScalar(L"SELECT count(*) FROM table_price WHERE price_name = ? AND price_id <> ?",
                          clean.name, clean.id) > 0) {
            message = L"Price name already exists!";
            return 0;
        }
        // Must be the stored name, not the new one. When price A is renamed to B and keeps its
        // groups, the table still lists A as the holder of the pair; comparing with B would refuse
        // the change because of the price's own row.
        if (RefusePrice(*this, clean, stored.name, message)) {
            return 0;
        }
        // The id is the fifteenth value and fills the placeholder of the WHERE clause.
        ExecuteWithPrice(
            *this,
            L"UPDATE table_price SET price_name = ?, price_price1 = ?, price_price1_position = ?, "
            L"price_price2 = ?, price_price2_position = ?, price_price3 = ?, price_price3_position = ?, "
            L"price_price4 = ?, price_price4_position = ?, price_dynamic_enable = ?, "
            L"price_dynamic_price = ?, price_round = ?, price_pc_group = ?, price_member_group = ? "
            L"WHERE price_id = ?",
            clean, clean.id);
        message = L"The price information was updated successfully.";
        return 1;
    });
}

int CppSQLite3DB::PriceGetListAll(std::vector<PriceInfo>& list)
{
    if (IsRemote()) {
        return RemoteGetList(L"pricegetlistall", RemoteArguments(), list, ParsePriceInfo);
    }
    const auto lock = LockOperations();
    // The result is 1 for an empty table too; it says that the list was read, not that it has
    // entries.
    return RunLocalOperation([&] {
        CppSQLite3Statement select = CompileStatement(kSelectAll);
        ReadRows(select, list, ReadPriceRow);
        return 1;
    });
}

int CppSQLite3DB::PriceGet(int priceId, PriceInfo& price)
{
    if (IsRemote()) {
        return RemoteGetRecord(L"priceget", RemoteArguments().Int(priceId), price, ParsePriceInfo);
    }
    // Uses the same select as the check in PriceUpdate; an unknown id gives 0.
    return LocalPrice(*this, kSelectById, price, priceId);
}

int CppSQLite3DB::PriceGetListByName(const std::wstring& name, PriceInfo& price)
{
    if (IsRemote()) {
        return RemoteGetRecord(L"pricegetlistbyname", RemoteArguments().Text(name), price, ParsePriceInfo);
    }
    return LocalPrice(*this, kSelectByName, price, name);
}

int CppSQLite3DB::PriceGetListByPcGroup(const std::wstring& pcGroup, PriceInfo& price)
{
    if (IsRemote()) {
        return RemoteGetRecord(L"pricegetlistbypcgroup", RemoteArguments().Text(pcGroup), price,
                               ParsePriceInfo);
    }
    return LocalPrice(*this, kSelectByPcGroup, price, pcGroup);
}

int CppSQLite3DB::PriceGetListByMemberGroup(const std::wstring& memberGroup, PriceInfo& price)
{
    if (IsRemote()) {
        return RemoteGetRecord(L"pricegetlistbymembergroup", RemoteArguments().Text(memberGroup), price,
                               ParsePriceInfo);
    }
    return LocalPrice(*this, kSelectByMemberGroup, price, memberGroup);
}

int CppSQLite3DB::PriceGetListByGroup(const std::wstring& pcGroup, const std::wstring& memberGroup,
                                      PriceInfo& price)
{
    if (IsRemote()) {
        return RemoteGetRecord(L"pricegetlistbygroup", RemoteArguments().Text(pcGroup).Text(memberGroup),
                               price, ParsePriceInfo);
    }
    // Does not go through LocalPrice, because the exact match and the fallback are two selects
    // that have to see the table under one lock.
    const auto lock = LockOperations();
    return RunLocalOperation([&] {
        // The pair has to match to the letter: a price for "VIP" is not found by "vip".
        CppSQLite3Statement exact = BoundStatement(*this, kSelectByPair, pcGroup, memberGroup);
        if (ReadFirstRow(exact, price, ReadPriceRow) == 1) {
            return 1;
        }
        // With both groups at the default there is nothing more general to fall back on, so the
        // result is 0. The pair "VIP" and "Default" without a price of its own goes on to the
        // fallback.
        if (platform::EqualsAsciiNoCase(pcGroup, kDefaultName) && platform::EqualsAsciiNoCase(memberGroup, kDefaultName)) {
            return 0;
        }
        // The fallback goes by the name of the price, not by its groups, and gives 0 when no price
        // has that name.
        CppSQLite3Statement fallback = BoundStatement(*this, kSelectByName, std::wstring(kDefaultName));
        return ReadFirstRow(fallback, price, ReadPriceRow);
    });
}
