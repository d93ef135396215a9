#pragma once
// The customer import's database objects: a database opened read-only from the "Data Source="
// of its connection string, and recordsets of one whole table ("select * from <table>"), read
// with libmdb by the reader program beside the console (TableImage.h). A failure writes an
// error dump to the log: the connection string or the query, then the object's error block.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "console/import/CustomerRecordSource.h"

class CADO {
public:
    class CADORecordset;

    class CADODatabase {
    public:
        CADODatabase();
        ~CADODatabase();
        CADODatabase(const CADODatabase&) = delete;
        CADODatabase& operator=(const CADODatabase&) = delete;

        // Closes an open file first.
        [[nodiscard]] bool Open(const std::wstring& connectionString);
        [[nodiscard]] bool IsOpen() const;
        void Close();

        [[nodiscard]] const std::wstring& GetLastErrorText() const { return lastError_; }
        [[nodiscard]] uint32_t GetLastError() const { return lastErrorCode_; }

    private:
        friend class CADORecordset;
        struct File;
        void SetError(std::wstring dump, uint32_t code);

        std::shared_ptr<File> file_;
        std::wstring connectionString_;
        std::wstring lastError_;
        uint32_t lastErrorCode_ = 0;
    };

    class CADORecordset final : public CustomerRecordSource {
    public:
        explicit CADORecordset(CADODatabase& database);
        ~CADORecordset() override;
        CADORecordset(const CADORecordset&) = delete;
        CADORecordset& operator=(const CADORecordset&) = delete;

        // Reads the table of the query and stands on its first row. Closes an open one first.
        [[nodiscard]] bool Open(std::wstring_view query);
        [[nodiscard]] bool IsOpen() const;
        void Close();

        [[nodiscard]] bool IsEof() const override;
        bool MoveNext() override;
        [[nodiscard]] int RowCount() const override;
        [[nodiscard]] bool GetFieldText(std::wstring_view column, std::wstring& value) override;
        [[nodiscard]] bool GetFieldInt(std::wstring_view column, int& value) override;
        [[nodiscard]] bool GetFieldCurrency(std::wstring_view column, double& value) override;
        [[nodiscard]] bool GetFieldDate(std::wstring_view column,
                                        std::optional<std::chrono::year_month_day>& value) override;

        [[nodiscard]] const std::wstring& GetLastErrorText() const { return lastError_; }

        // The table as the reader sent it, and one value of it.
        struct Table;
        struct Field;

    private:
        // The column's value in the current row; none (and an error dump) when it is missing.
        [[nodiscard]] std::optional<Field> FindField(std::wstring_view column);
        bool Fail(std::wstring_view description);

        CADODatabase& database_;
        std::unique_ptr<Table> table_;
        std::wstring query_;
        std::wstring lastError_;
        bool eof_ = true;
    };

    CADO() = default;
    [[nodiscard]] CADODatabase& Database() { return database_; }
    // A recordset over this object's database; the caller owns it.
    [[nodiscard]] std::unique_ptr<CADORecordset> CreateRecordset();

private:
    CADODatabase database_;
};
