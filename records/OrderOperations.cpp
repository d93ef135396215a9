// The data operations on table_order.
#include "records/DataOperation.h"
#include "records/OrderInfo.h"
#include "records/RecordLine.h"

namespace {

// What one order from a client PC may ask for.
constexpr int kMaxOrderCount = 999;

constexpr const wchar_t* kDeleted = L"The order was deleted successfully!";

// Keeps the column list in one place for the three queries, whose rows all go to ReadOrderRow. It
// is a macro because adjacent literals join while compiling, which a constexpr pointer could not
// do.
#define ORDER_SELECT                                                                                         \
    L"SELECT order_id, order_name, order_count, order_price, order_member, order_pc, order_cost "            \
    L"FROM table_order "

constexpr SqlText kSelectAll = ORDER_SELECT L"ORDER BY order_id";
constexpr SqlText kSelectById = ORDER_SELECT L"WHERE order_id = ?";
// COLLATE BINARY overrides any collation declared on the column, so "PC1" and "pc1" are different
// PCs here.
constexpr SqlText kSelectByPc = ORDER_SELECT L"WHERE order_pc = ? COLLATE BINARY ORDER BY order_id";

#undef ORDER_SELECT

// Looks fields up by column name, so a field added here needs its column in ORDER_SELECT too.
void ReadOrderRow(const CppSQLite3Query& row, OrderInfo& order)
{
    order.id = row.GetIntField(L"order_id");
    order.name = row.GetStringField(L"order_name");
    order.count = row.GetIntField(L"order_count");
    order.price = static_cast<float>(row.GetFloatField(L"order_price", 0.0));
    order.member = row.GetStringField(L"order_member");
    order.pc = row.GetStringField(L"order_pc");
    order.cost = static_cast<float>(row.GetFloatField(L"order_cost", 0.0));
}

} // namespace

// Merges an order into an existing row with the same name, PC and member, and inserts a new row
// when there is none. The caller's cost is stored only for a new row; a merged row has its cost
// worked out by the UPDATE.
int CppSQLite3DB::OrderAdd(const std::wstring& name, int count, float price, const std::wstring& pc,
                           const std::wstring& member, float cost, std::wstring& message)
{
    const auto lock = LockOperations();
    return RunLocalChange(message, [&] {
        // The count comes from a client PC: none, a negative one or a huge one is refused.
        if (count < 1 || count > kMaxOrderCount) {
            message = L"Invalid order count.";
            return 0;
        }
        // The same cleaned texts serve the search and the insert. With the raw texts, a row stored
        // in cleaned form could be missed and a second one added.
        const std::wstring cleanName = CleanRecordText(name);
        const std::wstring cleanPc = CleanRecordText(pc);
        const std::wstring cleanMember = CleanRecordText(member);
        // The count is added by the database, so that two orders at once both count; the cost
        // is the new count at the new price (float operands, exact in double, stored as float).
        const int added = ExecuteBound(
            *this,
            L"UPDATE table_order SET order_name = ?, order_count = order_count + ?, order_price = ?, "
            L"order_cost = CAST((order_count + ?) * ? AS REAL) "
            L"WHERE order_name = ? AND order_pc = ? COLLATE BINARY AND order_member = ? COLLATE BINARY",
            cleanName, count, price, count, price, cleanName, cleanPc, cleanMember);
        // SQLite evaluates the SET expressions against the row as it was, so order_count in the
        // cost is still the old count. A row with count 2 that gets 3 more at 1.5 ends with count
        // 5 and cost 7.5. When no row matched, the result is 0 and the order is inserted.
        if (added == 0) {
            ExecuteBound(
                *this,
                L"INSERT INTO table_order (order_name, order_count, order_price, order_member, order_pc, "
                L"order_cost) VALUES (?, ?, ?, ?, ?, ?)",
                cleanName, count, price, cleanMember, cleanPc, cost);
        }
        message = L"Order was added successfully!";
        return 1;
    });
}

int CppSQLite3DB::OrderDelete(int orderId, std::wstring& message)
{
    if (IsRemote()) {
        return RemoteChange(L"orderdelete", RemoteArguments().Int(orderId).Operator(), &message);
    }
    const auto lock = LockOperations();
    return RunLocalChange(message, [&] {
        // The number of deleted rows is not looked at, so an id that is already gone also gives 1
        // and the same message.
        ExecuteBound(*this, L"DELETE FROM table_order WHERE order_id = ?", orderId);
        message = kDeleted;
        return 1;
    });
}

int CppSQLite3DB::OrderDeleteByPc(const std::wstring& pc, std::wstring& message)
{
    if (IsRemote()) {
        return RemoteChange(L"orderdeletebypc", RemoteArguments().Text(pc).Operator(), &message);
    }
    const auto lock = LockOperations();
    return RunLocalChange(message, [&] {
        // One statement removes the orders of the PC together; a PC without orders is a success
        // too.
        ExecuteBound(*this, L"DELETE FROM table_order WHERE order_pc = ? COLLATE BINARY", pc);
        message = kDeleted;
        return 1;
    });
}

int CppSQLite3DB::OrderUpdate(const OrderInfo& order, std::wstring& message)
{
    if (IsRemote()) {
        // Sends the fields in the order of the order record line, with member and pc after the
        // price, not in the order of the struct.
        return RemoteChange(L"orderupdate",
                            RemoteArguments()
                                .Int(order.id)
                                .Text(order.name)
                                .Int(order.count)
                                .Money(order.price)
                                .Text(order.member)
                                .Text(order.pc)
                                .Money(order.cost)
                                .Operator(),
                            &message);
    }
    const auto lock = LockOperations();
    return RunLocalChange(message, [&] {
        const int changed =
            ExecuteBound(*this,
                         L"UPDATE table_order SET order_name = ?, order_count = ?, order_price = ?, "
                         L"order_member = ?, order_pc = ?, order_cost = ? WHERE order_id = ?",
                         CleanRecordText(order.name), order.count, order.price, CleanRecordText(order.member),
                         CleanRecordText(order.pc), order.cost, order.id);
        // SQLite counts a matched row as changed even when its values stay the same, so 0 means
        // that no order has this id, not that nothing was edited.
        if (changed == 0) {
            message = L"Invalid order. Please select a order first.";
            return 0;
        }
        message = L"The product information was updated successfully.";
        return 1;
    });
}

// The two branches fill the same list by different readers: ParseOrderInfo for remote lines,
// ReadOrderRow for table rows. A field added to OrderInfo has to reach both.
int CppSQLite3DB::OrderGetListAll(std::vector<OrderInfo>& list)
{
    if (IsRemote()) {
        return RemoteGetList(L"ordergetlistall", RemoteArguments(), list, ParseOrderInfo);
    }
    const auto lock = LockOperations();
    return RunLocalOperation([&] {
        CppSQLite3Statement select = CompileStatement(kSelectAll);
        ReadRows(select, list, ReadOrderRow);
        return 1;
    });
}

int CppSQLite3DB::OrderGet(int orderId, OrderInfo& order)
{
    if (IsRemote()) {
        return RemoteGetRecord(L"orderget", RemoteArguments().Int(orderId), order, ParseOrderInfo);
    }
    const auto lock = LockOperations();
    return RunLocalOperation([&] {
        CppSQLite3Statement select = BoundStatement(*this, kSelectById, orderId);
        // The result comes from ReadFirstRow, unlike the list queries, which return 1 even without
        // rows.
        return ReadFirstRow(select, order, ReadOrderRow);
    });
}

int CppSQLite3DB::OrderGetListByPc(const std::wstring& pc, std::vector<OrderInfo>& list)
{
    if (IsRemote()) {
        return RemoteGetList(L"ordergetlistbypc", RemoteArguments().Text(pc), list, ParseOrderInfo);
    }
    const auto lock = LockOperations();
    return RunLocalOperation([&] {
        CppSQLite3Statement select = BoundStatement(*this, kSelectByPc, pc);
        ReadRows(select, list, ReadOrderRow);
        return 1;
    });
}
