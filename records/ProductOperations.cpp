// The data operations on table_product_group and table_product.
#include "platform/Format.h"
#include "records/DataOperation.h"
#include "records/GroupInfo.h"
#include "records/GroupTable.h"
#include "records/OrderInfo.h"
#include "records/ProductInfo.h"
#include "records/RecordLine.h"

namespace {

// Products keep their group by name and not by id, so rows that still name a deleted group have to
// be moved. They go to Other, which is one of the built-in groups below.
constexpr SqlText kAfterGroupDelete[] = {
    L"UPDATE table_product SET product_group = 'Other' WHERE product_group = ?",
};
// The new name is the first placeholder and the old one the second; swapped, the statement would
// look for products already under the new name.
constexpr SqlText kAfterGroupRename[] = {
    L"UPDATE table_product SET product_group = ? WHERE product_group = ?",
};
// Other has to stay among these: it takes in the products of deleted groups and is the default
// group of a new ProductInfo.
constexpr const wchar_t* kBuiltInGroups[] = {L"Service", L"Food", L"Drink", L"Other"};

// The entries are matched to the members of GroupTable by position. Most are plain statement
// texts, so two in the wrong order would still compile. The second count differs from the first in
// leaving out one id, which lets a group keep its own name on a change.
constexpr GroupTable kProductGroups = {
    L"SELECT count(*) FROM table_product_group WHERE product_group_name = ?",
    L"SELECT count(*) FROM table_product_group WHERE product_group_name = ? AND product_group_id <> ?",
    L"INSERT INTO table_product_group (product_group_name, product_group_desc) VALUES (?, ?)",
    L"DELETE FROM table_product_group WHERE product_group_name = ?",
    L"SELECT product_group_name FROM table_product_group WHERE product_group_id = ?",
    L"UPDATE table_product_group SET product_group_name = ?, product_group_desc = ? WHERE product_group_id = "
    L"?",
    L"SELECT product_group_id, product_group_name, product_group_desc FROM table_product_group "
    L"ORDER BY product_group_id",
    L"SELECT product_group_id, product_group_name, product_group_desc FROM table_product_group "
    L"WHERE product_group_id = ?",
    L"SELECT product_group_id, product_group_name, product_group_desc FROM table_product_group "
    L"WHERE product_group_name = ? ORDER BY product_group_id LIMIT 1",
    L"product_group_id",
    L"product_group_name",
    L"product_group_desc",
    kAfterGroupDelete,
    kAfterGroupRename,
    kBuiltInGroups,
    {},
    {
        L"New product group added successfully!",
        L"The product group was deleted successfully!",
        L"Invalid product group. Please select a product group first.",
        L"You cannot update the default product group.",
        L"The product group information was updated successfully.",
    },
};

// Ends with a space, because each statement below appends its WHERE or ORDER BY clause directly by
// joining the literals.
#define PRODUCT_SELECT                                                                                       \
    L"SELECT product_id, product_name, product_group, product_inventory, product_wholesale, product_price "  \
    L"FROM table_product "

constexpr SqlText kSelectAll = PRODUCT_SELECT L"ORDER BY product_id";
constexpr SqlText kSelectById = PRODUCT_SELECT L"WHERE product_id = ?";
// Adding and changing refuse a name that is taken, so one row is expected; the order and the limit
// keep the answer definite if the table holds more.
constexpr SqlText kSelectByName = PRODUCT_SELECT L"WHERE product_name = ? ORDER BY product_id LIMIT 1";
constexpr SqlText kSelectByGroup = PRODUCT_SELECT L"WHERE product_group = ? ORDER BY product_id";
// Has two placeholders, one for the name and one for the group, so the same pattern has to be
// bound twice.
constexpr SqlText kSelectBySearch =
    PRODUCT_SELECT L"WHERE product_name LIKE ? OR product_group LIKE ? ORDER BY product_id";

#undef PRODUCT_SELECT

constexpr const wchar_t* kNameExists = L"Product name already exists!";
// Shared by ProductDelivery and ProductSell, so a new wording here changes the answer of both.
constexpr const wchar_t* kDelivered = L"The product is delivered successfully!";

// Reads by column name, so every select used with it must contain all six columns. The amounts
// come as doubles, with 0.0 to fall back on, and are narrowed to the floats of the record.
void ReadProductRow(const CppSQLite3Query& row, ProductInfo& product)
{
    product.id = row.GetIntField(L"product_id");
    product.name = row.GetStringField(L"product_name");
    product.group = row.GetStringField(L"product_group");
    product.inventory = row.GetIntField(L"product_inventory");
    product.wholesale = static_cast<float>(row.GetFloatField(L"product_wholesale", 0.0));
    product.price = static_cast<float>(row.GetFloatField(L"product_price", 0.0));
}

// For selects that name one product: 1 with the record filled from the first row, 0 when nothing
// matches. The keys are bound in the order given and must be as many as the placeholders.
template <typename... Keys>
int LocalProduct(CppSQLite3DB& db, SqlText sql, ProductInfo& product, const Keys&... keys)
{
    // Declared outside the lambda, so that it outlives the statement and the reading of the row.
    const auto lock = db.LockOperations();
    return RunLocalOperation([&] {
        CppSQLite3Statement select = BoundStatement(db, sql, keys...);
        return ReadFirstRow(select, product, ReadProductRow);
    });
}

// For selects that may give many rows. The result is 1 even when none match, so callers have to
// look at the list itself to learn whether something was found.
template <typename... Keys>
int LocalProductList(CppSQLite3DB& db, SqlText sql, std::vector<ProductInfo>& list, const Keys&... keys)
{
    const auto lock = db.LockOperations();
    return RunLocalOperation([&] {
        CppSQLite3Statement select = BoundStatement(db, sql, keys...);
        ReadRows(select, list, ReadProductRow);
        return 1;
    });
}

// Name, group, stock, wholesale, price and the operator after the fields already given.
RemoteArguments ProductFields(RemoteArguments arguments, const ProductInfo& product)
{
    // The receiving side takes these by position. A change has the id in front of them, an
    // addition does not, which is why the arguments come in from the caller.
    arguments.Text(product.name)
        .Text(product.group)
        .Int(product.inventory)
        .Money(product.wholesale)
        .Money(product.price)
        .Operator();
    return arguments;
}

} // namespace

int CppSQLite3DB::ProductGroupAddNew(const std::wstring& name, const std::wstring& desc,
                                     std::wstring& message)
{
    if (IsRemote()) {
        return RemoteChange(L"productgroupaddnew", RemoteArguments().Text(name).Text(desc).Operator(),
                            &message);
    }
    // The statements, built-in groups and messages all come from kProductGroups; this method only
    // chooses between the remote command and the shared group routine, as do the other group
    // methods that can run remotely.
    return GroupAddNew(*this, kProductGroups, name, desc, message);
}

int CppSQLite3DB::ProductGroupDelete(const std::wstring& name, std::wstring& message)
{
    if (IsRemote()) {
        return RemoteChange(L"productgroupdelete", RemoteArguments().Text(name).Operator(), &message);
    }
    return GroupDelete(*this, kProductGroups, name, message);
}

int CppSQLite3DB::ProductGroupUpdate(int groupId, const std::wstring& name, const std::wstring& desc,
                                     std::wstring& message)
{
    if (IsRemote()) {
        return RemoteChange(L"productgroupupdate",
                            RemoteArguments().Int(groupId).Text(name).Text(desc).Operator(), &message);
    }
    // A rename has to reach the products too, as they hold the group's name; kAfterGroupRename in
    // the table is the statement for that.
    return GroupUpdate(*this, kProductGroups, groupId, name, desc, message);
}

int CppSQLite3DB::ProductGroupGetListAll(std::vector<GroupInfo>& list)
{
    if (IsRemote()) {
        return RemoteGetList(L"productgroupgetlistall", RemoteArguments(), list, ParseGroupInfo);
    }
    // Either way the caller gets GroupInfo records: parsed from lines on the remote path, read
    // through the table's own column names on the local one.
    return GroupGetListAll(*this, kProductGroups, list);
}

int CppSQLite3DB::ProductGroupGet(int groupId, GroupInfo& group)
{
    if (IsRemote()) {
        return RemoteGetRecord(L"productgroupget", RemoteArguments().Int(groupId), group, ParseGroupInfo);
    }
    return GroupGet(*this, kProductGroups, groupId, group);
}

// Service only: the console finds groups in the list it read.
int CppSQLite3DB::ProductGroupGetListByName(const std::wstring& name, GroupInfo& group)
{
    return GroupGetByName(*this, kProductGroups, name, group);
}

int CppSQLite3DB::ProductAddNew(const ProductInfo& product, std::wstring& message)
{
    if (IsRemote()) {
        return RemoteChange(L"productaddnew", ProductFields(RemoteArguments(), product), &message);
    }
    // Covers both the count and the insert, so that no other operation under this lock can add the
    // same name between them.
    const auto lock = LockOperations();
    return RunLocalChange(message, [&] {
        // Cleaned once and used for both the check and the insert, so that the name compared is
        // the name stored.
        const std::wstring name = CleanRecordText(product.name);
        if (ExecuteScalar(L"SELECT count(*) FROM table_product WHERE product_name = ?", name) > 0) {
            message = kNameExists;
            return 0;
        }
        // This is where the stock is first set, from the given record; afterwards only deliveries
        // and sales change it. The id of the record is not used, as product_id is left to the
        // database.
        ExecuteBound(*this,
                     L"INSERT INTO table_product (product_name, product_group, product_inventory, "
                     L"product_wholesale, product_price) VALUES (?, ?, ?, ?, ?)",
                     name, CleanRecordText(product.group), product.inventory, product.wholesale,
                     product.price);
        message = L"New product was added successfully!";
        return 1;
    });
}

int CppSQLite3DB::ProductDelete(const std::wstring& name, std::wstring& message)
{
    if (IsRemote()) {
        return RemoteChange(L"productdelete", RemoteArguments().Text(name).Operator(), &message);
    }
    const auto lock = LockOperations();
    return RunLocalChange(message, [&] {
        // The product goes by name, which adding and changing keep from being used twice.
        ExecuteBound(*this, L"DELETE FROM table_product WHERE product_name = ?", name);
        message = L"The product was deleted successfully!";
        return 1;
    });
}

// The stock is not written: it changes only by deliveries and sales, so that a sale made since
// the console read the product is never undone.
int CppSQLite3DB::ProductUpdate(const ProductInfo& product, std::wstring& message)
{
    if (IsRemote()) {
        // The id goes first. The stock is sent along because the field list is shared with adding,
        // although the local branch below does not write it.
        return RemoteChange(L"productupdate", ProductFields(RemoteArguments().Int(product.id), product),
                            &message);
    }
    const auto lock = LockOperations();
    return RunLocalChange(message, [&] {
        // Looked up beforehand because an UPDATE that matches no row is no error in SQL and would
        // otherwise pass for a success.
        if (ExecuteScalar(L"SELECT count(*) FROM table_product WHERE product_id = ?", product.id) == 0) {
            message = L"Invalid product. Please select a product first.";
            return 0;
        }
        const std::wstring name = CleanRecordText(product.name);
        // The own id is left out, so a product can be saved with its name unchanged while a name
        // held by another product is refused.
        if (ExecuteScalar(L"SELECT count(*) FROM table_product WHERE product_name = ? AND product_id <> ?",
                          name, product.id) > 0) {
            message = kNameExists;
            return 0;
        }
        // Four columns are set and the id is bound last, for the WHERE clause. The group is
        // cleaned like the name, but it is not checked against table_product_group here.
        ExecuteBound(*this,
                     L"UPDATE table_product SET product_name = ?, product_group = ?, product_wholesale = ?, "
                     L"product_price = ? WHERE product_id = ?",
                     name, CleanRecordText(product.group), product.wholesale, product.price, product.id);
        message = L"The product information was updated successfully.";
        return 1;
    });
}

int CppSQLite3DB::ProductGetListAll(std::vector<ProductInfo>& list)
{
    if (IsRemote()) {
        return RemoteGetList(L"productgetlistall", RemoteArguments(), list, ParseProductInfo);
    }
    // This select has no placeholders, so no keys are passed.
    return LocalProductList(*this, kSelectAll, list);
}

int CppSQLite3DB::ProductGet(int productId, ProductInfo& product)
{
    if (IsRemote()) {
        return RemoteGetRecord(L"productget", RemoteArguments().Int(productId), product, ParseProductInfo);
    }
    return LocalProduct(*this, kSelectById, product, productId);
}

int CppSQLite3DB::ProductGetListByName(const std::wstring& name, ProductInfo& product)
{
    if (IsRemote()) {
        return RemoteGetRecord(L"productgetlistbyname", RemoteArguments().Text(name), product,
                               ParseProductInfo);
    }
    // Gives 0 for an unknown name and, through the select's limit, never more than one record.
    return LocalProduct(*this, kSelectByName, product, name);
}

// Service only, for the command of the same name.
int CppSQLite3DB::ProductGetListByGroup(const std::wstring& group, std::vector<ProductInfo>& list)
{
    // Products are matched by the group name they store, so a group without products gives 1 and
    // no rows.
    return LocalProductList(*this, kSelectByGroup, list, group);
}

int CppSQLite3DB::ProductGetListBySearch(const std::wstring& text, std::vector<ProductInfo>& list)
{
    if (IsRemote()) {
        return RemoteGetList(L"productgetlistbysearch", RemoteArguments().Text(text), list, ParseProductInfo);
    }
    // Built once and bound twice, so that a product is found when either its name or its group
    // matches. On the remote path the plain text is sent instead of a pattern.
    const std::wstring pattern = ContainsPattern(text);
    return LocalProductList(*this, kSelectBySearch, list, pattern, pattern);
}

// The delivered count is added to the stock as stored now, not to the one the console read.
int CppSQLite3DB::ProductDelivery(int productId, int current, int delivered, std::wstring& message)
{
    if (IsRemote()) {
        // The current stock is part of the command's arguments and has to stay in its place,
        // though the local branch does not use it.
        return RemoteChange(L"productdelivery",
                            RemoteArguments().Int(productId).Int(current).Int(delivered).Operator(),
                            &message);
    }
    const auto lock = LockOperations();
    return RunLocalChange(message, [&] {
        // The sum is made inside the statement. If the console read a stock of 10 and 3 were sold
        // since, a delivery of 5 turns the stored 7 into 12, where writing 10 + 5 would bring the
        // sold pieces back.
        ExecuteBound(
            *this, L"UPDATE table_product SET product_inventory = product_inventory + ? WHERE product_id = ?",
            delivered, productId);
        message = kDelivered;
        return 1;
    });
}

int CppSQLite3DB::ProductSell(const OrderInfo& order, std::wstring& message)
{
    if (IsRemote()) {
        // The whole order is sent, with member, PC, price and cost; the local branch uses only the
        // product name and the count.
        return RemoteChange(L"productsell",
                            RemoteArguments()
                                .Text(order.name)
                                .Text(order.member)
                                .Text(order.pc)
                                .Int(order.count)
                                .Money(order.price)
                                .Money(order.cost)
                                .Operator(),
                            &message);
    }
    // Sales and deliveries take the same lock, so their changes to the stock run one after the
    // other.
    const auto lock = LockOperations();
    return RunLocalChange(message, [&] {
        // A negative count would raise the stock.
        if (order.count < 0) {
            message = L"The count cannot be negative.";
            return 0;
        }
        // Subtracts from the stored stock for the same reason that a delivery adds to it: two
        // sales of 2 from a stock of 10 leave 6, whatever each console had read. The product is
        // found by name, as an order carries no product id here, and 0 changed rows means that no
        // product has that name.
        if (ExecuteBound(
                *this,
                L"UPDATE table_product SET product_inventory = product_inventory - ? WHERE product_name = ?",
                order.count, order.name) == 0) {
            message = platform::Format(L"Get product info faild [%s]!", order.name);
            return 0;
        }
        message = kDelivered;
        return 1;
    });
}
