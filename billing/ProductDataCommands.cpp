// The data commands on product groups and products.
#include "billing/OperatorRights.h"
#include "billing/StoreDataCommands.h"
#include "platform/AsciiCase.h"
#include "platform/Format.h"
#include "records/DataOperation.h"
#include "records/GroupInfo.h"
#include "records/OrderInfo.h"
#include "records/ProductInfo.h"
#include "records/Transaction.h"

namespace {

// Gives two decimals, like the amounts that the other product events format directly, so 1.5 reads
// as "1.50" in the change text.
std::wstring Money(float value)
{
    return platform::Format(L"%.2f", value);
}

// The database call supplies both the result and the message, and ReplyChange turns them into the
// answer. The other changes in this group end the same way.
void ProductGroupAddNew(RequestContext& context)
{
    if (const auto fields = context.RequireFields(2)) {
        const RequestFields& f = *fields;
        (void)g_localDB.ReportAdd(
            L"", L"", L"PRODUCTGROUPADD", 0.0f, 0.0f,
            platform::Format(L"Name %s. Description %s. %s", f[0], f[1], ByOperator(context.Operator())));
        std::wstring message;
        const int result = g_localDB.ProductGroupAddNew(f[0], f[1], message);
        ReplyChange(context, result, message);
    }
}

// A delete by name, reported with the stored name when the row is found.
template <typename Record>
void DeleteByName(RequestContext& context, int (CppSQLite3DB::*find)(const std::wstring&, Record&),
                  const wchar_t* event, int (CppSQLite3DB::*remove)(const std::wstring&, std::wstring&))
{
    // Record is deduced from the find pointer and must have a name member. The row is read before
    // the removal, because its stored name is no longer there afterwards. When nothing is found,
    // no event row is written, but the removal is still tried and its result decides the answer.
    if (const auto fields = context.RequireFields(1)) {
        const RequestFields& f = *fields;
        Record stored;
        if ((g_localDB.*find)(f[0], stored) == 1) {
            (void)g_localDB.ReportAdd(
                L"", L"", event, 0.0f, 0.0f,
                platform::Format(L"Name %s. %s", stored.name, ByOperator(context.Operator())));
        }
        std::wstring message;
        const int result = (g_localDB.*remove)(f[0], message);
        ReplyChange(context, result, message);
    }
}

void ProductGroupUpdate(RequestContext& context)
{
    if (const auto fields = context.RequireFields(3)) {
        const RequestFields& f = *fields;
        const int id = ReadIntField(f[0]);
        GroupInfo stored;
        // The old values are needed for the description, so the row is read before it is
        // overwritten. An id with no row gets no event row, and ProductGroupUpdate's result
        // decides the answer.
        if (g_localDB.ProductGroupGet(id, stored) == 1) {
            std::wstring description;
            // The last argument says whether the value counts as changed. The comparison ignores
            // ASCII letter case, so "Drinks" to "drinks" is saved by the update below but not
            // counted as a change in the event.
            AppendChange(description, L"Name", stored.name, f[1], !platform::EqualsAsciiNoCase(stored.name, f[1]));
            AppendChange(description, L"Description", stored.desc, f[2], !platform::EqualsAsciiNoCase(stored.desc, f[2]));
            (void)g_localDB.ReportAdd(L"", L"", L"PRODUCTGROUPUPDATE", 0.0f, 0.0f,
                                      description + ByOperator(context.Operator()));
        }
        std::wstring message;
        const int result = g_localDB.ProductGroupUpdate(id, f[1], f[2], message);
        ReplyChange(context, result, message);
    }
}

// Fields from the index on: name, group, stock, wholesale, price.
ProductInfo ReadProductFields(const RequestFields& f, size_t first)
{
    // As with the prices, the offsets are relative: 0 for a new product, 1 for an update whose
    // first field is the id. The id is not set here, and the caller must have checked that the
    // fields up to first + 4 exist.
    ProductInfo product;
    product.name = f[first];
    product.group = f[first + 1];
    product.inventory = ReadIntField(f[first + 2]);
    product.wholesale = ReadFloatField(f[first + 3]);
    product.price = ReadFloatField(f[first + 4]);
    return product;
}

void ProductAddNew(RequestContext& context)
{
    // Indexes 3 and 4 are the wholesale and the selling price, the two fields that
    // ReadProductFields reads as floats.
    if (const auto fields = context.RequireFields(5, {3, 4})) {
        const ProductInfo product = ReadProductFields(*fields, 0);
        (void)g_localDB.ReportAdd(
            L"", L"", L"PRODUCTADD", 0.0f, 0.0f,
            platform::Format(L"Name %s. Group %s. Stock %d. Wholesale %.2f. Price %.2f. %s", product.name,
                             product.group, product.inventory, product.wholesale, product.price,
                             ByOperator(context.Operator())));
        std::wstring message;
        const int result = g_localDB.ProductAddNew(product, message);
        ReplyChange(context, result, message);
    }
}

void ProductUpdate(RequestContext& context)
{
    // One field more than in ProductAddNew for the id in front, which moves the two amounts to
    // indexes 4 and 5.
    if (const auto fields = context.RequireFields(6, {4, 5})) {
        ProductInfo product = ReadProductFields(*fields, 1);
        product.id = ReadIntField((*fields)[0]);
        ProductInfo stored;
        // The event describes the step from the stored row to the request, so the row must be read
        // before ProductUpdate runs. Name, group, wholesale and price are compared; the stock is
        // not part of the description.
        if (g_localDB.ProductGet(product.id, stored) == 1) {
            std::wstring description;
            AppendChange(description, L"Name", stored.name, product.name,
                         !platform::EqualsAsciiNoCase(stored.name, product.name));
            AppendChange(description, L"Group", stored.group, product.group,
                         !platform::EqualsAsciiNoCase(stored.group, product.group));
            // Amounts are compared as numbers and only shown as text, so a request with "1.50"
            // against a stored 1.5 is no change.
            AppendChange(description, L"Wholesale", Money(stored.wholesale), Money(product.wholesale),
                         stored.wholesale != product.wholesale);
            AppendChange(description, L"Price", Money(stored.price), Money(product.price),
                         stored.price != product.price);
            (void)g_localDB.ReportAdd(L"", L"", L"PRODUCTUPDATE", 0.0f, 0.0f,
                                      description + ByOperator(context.Operator()));
        }
        std::wstring message;
        const int result = g_localDB.ProductUpdate(product, message);
        ReplyChange(context, result, message);
    }
}

// Shared by the delivery and the sale: it reaches the console as the reason when the stock change
// was given up because of its event row.
constexpr wchar_t kEventRowFailed[] = L"The event row could not be written.";

// A stock change and its event row are kept together or not at all, so every acknowledged
// delivery or sale has its row, also when the disk fills between the two statements.
template <typename Steps>
int ChangeWithEventRow(std::wstring& message, Steps&& steps)
{
    // Taken before the transaction begins and released after it has ended, since the transaction
    // lives inside the call below. Other holders of this lock therefore do not run between the
    // steps and the commit.
    const auto lock = g_localDB.LockOperations();
    return RunLocalChange(message, [&] {
        Transaction transaction(g_localDB);
        const int result = steps();
        // Only the result 1 commits. With any other result the transaction goes out of scope
        // uncommitted, which drops whatever the steps had already written. Steps must therefore
        // return 1 only when all their writes succeeded.
        if (result == 1)
            transaction.Commit();
        return result;
    });
}

// Writes the cost event first and changes the stock second, both inside ChangeWithEventRow. If the
// stock change then fails, the event row already written is dropped with it.
void ProductDelivery(RequestContext& context)
{
    if (const auto fields = context.RequireFields(3)) {
        const RequestFields& f = *fields;
        const int id = ReadIntField(f[0]);
        const int delivered = ReadIntField(f[2]);
        std::wstring message;
        const int result = ChangeWithEventRow(message, [&] {
            ProductInfo stored;
            // The wholesale price and the name for the event come from the stored product, not
            // from the request. With an unknown id there is no event row, and ProductDelivery's
            // own result and message decide the answer.
            if (g_localDB.ProductGet(id, stored) == 1) {
                // Bought stock is money going out, so the event carries the negative amount: 24
                // pieces at a wholesale price of 0.50 cost 12.00, recorded as -12.00 in both
                // amounts, while the text says "Cost 12.00".
                const float cost = static_cast<float>(delivered) * stored.wholesale;
                if (g_localDB.ReportAdd(L"", L"", L"PRODUCTENTRY", -cost, -cost,
                                        platform::Format(L"Name %s. Product entry count %d. Cost %.2f. %s",
                                                         stored.name, delivered, cost,
                                                         ByOperator(context.Operator()))) != 1) {
                    // The message must be set before leaving, since ProductDelivery, which
                    // otherwise fills it, is not reached. The 0 prevents the commit.
                    message = kEventRowFailed;
                    return 0;
                }
            }
            return g_localDB.ProductDelivery(id, ReadIntField(f[1]), delivered, message);
        });
        ReplyChange(context, result, message);
    }
}

// Fields: name, member, PC, count, price, cost, operator. The sale's money is recorded only
// when the sale was made.
void ProductSell(RequestContext& context)
{
    // Six fields are enough although the form has seven: the operator field is not read, and the
    // event names the operator of the request's context instead. Indexes 4 and 5 are the price and
    // the cost.
    if (const auto fields = context.RequireFields(6, {4, 5})) {
        const RequestFields& f = *fields;
        OrderInfo order;
        order.name = f[0];
        order.member = f[1];
        order.pc = f[2];
        order.count = ReadIntField(f[3]);
        order.price = ReadFloatField(f[4]);
        order.cost = ReadFloatField(f[5]);
        std::wstring message;
        // The lambda works on order and message by reference. That holds because
        // ChangeWithEventRow runs it before it returns, so the message is complete when
        // ReplyChange reads it.
        const int result = ChangeWithEventRow(message, [&] {
            // The sale comes before its event row, the reverse of ProductDelivery. A refused sale
            // stops here with the message from the database call, and no money is recorded.
            if (g_localDB.ProductSell(order, message) != 1)
                return 0;
            // A sale brings money in, so the amount is positive where a delivery's is negative: an
            // order with the cost 3.00 is recorded as 3.00 in both amounts, under the member and
            // the PC of the order.
            if (g_localDB.ReportAdd(order.member, order.pc, L"PRODUCTORDER", order.cost, order.cost,
                                    platform::Format(L"Name %s. Count %d. Cost %.2f. %s", order.name,
                                                     order.count, order.cost,
                                                     ByOperator(context.Operator()))) != 1) {
                // Replaces whatever the sale left in the message. The 0 then keeps the transaction
                // from committing, so the sale that had just succeeded is undone as well.
                message = kEventRowFailed;
                return 0;
            }
            return 1;
        });
        ReplyChange(context, result, message);
    }
}

} // namespace

// Handlers that change data are registered by name or as a lambda, while the plain reads are built
// from a getter and a format function. A getter and its formatter must use the same record type.
void ProductDataCommands::RegisterHandlers(CommandHandlerRegistry& registry)
{
    registry.Register(CommandWord::ProductGroupAddNew, ProductGroupAddNew);
    // DeleteByName needs the two database calls and the event name besides the context, so a
    // lambda binds them to fit the handler's form. The find call also fixes the record type, here
    // the one for groups.
    registry.Register(CommandWord::ProductGroupDelete, [](RequestContext& context) {
        DeleteByName(context, &CppSQLite3DB::ProductGroupGetListByName, L"PRODUCTGROUPDELETE",
                     &CppSQLite3DB::ProductGroupDelete);
    });
    registry.Register(CommandWord::ProductGroupUpdate, ProductGroupUpdate);
    registry.Register(CommandWord::ProductGroupGetListAll,
                      ListOfAll(&CppSQLite3DB::ProductGroupGetListAll, FormatGroupInfo));
    registry.Register(CommandWord::ProductGroupGet,
                      RecordById(&CppSQLite3DB::ProductGroupGet, FormatGroupInfo));
    registry.Register(CommandWord::ProductGroupGetListByName,
                      RecordByText(&CppSQLite3DB::ProductGroupGetListByName, FormatGroupInfo));
    registry.Register(CommandWord::ProductAddNew, ProductAddNew);
    registry.Register(CommandWord::ProductDelete, [](RequestContext& context) {
        DeleteByName(context, &CppSQLite3DB::ProductGetListByName, L"PRODUCTDELETE",
                     &CppSQLite3DB::ProductDelete);
    });
    registry.Register(CommandWord::ProductUpdate, ProductUpdate);
    registry.Register(CommandWord::ProductGetListAll,
                      ListOfAll(&CppSQLite3DB::ProductGetListAll, FormatProductInfo));
    registry.Register(CommandWord::ProductGet, RecordById(&CppSQLite3DB::ProductGet, FormatProductInfo));
    registry.Register(CommandWord::ProductGetListByName,
                      RecordByText(&CppSQLite3DB::ProductGetListByName, FormatProductInfo));
    // A name leads to one record, but a group or a search text can match several products, so
    // these two use ListByText instead of RecordByText.
    registry.Register(CommandWord::ProductGetListByGroup,
                      ListByText(&CppSQLite3DB::ProductGetListByGroup, FormatProductInfo));
    registry.Register(CommandWord::ProductGetListBySearch,
                      ListByText(&CppSQLite3DB::ProductGetListBySearch, FormatProductInfo));
    registry.Register(CommandWord::ProductDelivery, ProductDelivery);
    registry.Register(CommandWord::ProductSell, ProductSell);
}
