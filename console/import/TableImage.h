#pragma once
// What the customer import's reader program (VantrelImportReader, beside the console) sends the
// console on its standard output: a table's declared row count and column count, each column
// (name, kind of value, fixed length), then each row after a 1 (every value as the reader wrote
// it) and a 0 at the end. Numbers are 32 bits in the machine's order, texts a length and bytes.
// The program's exit code says how the reading went.
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/WriteAll.h"

namespace tableimage {

inline constexpr const char* kProgramName = "VantrelImportReader";
// The program's two commands: "open <file>" only opens the file, "table <file> <table>" sends
// the table.
inline constexpr const char* kOpenCommand = "open";
inline constexpr const char* kTableCommand = "table";

enum Exit : int { kRead = 0, kNotADatabase = 10, kNoTable, kNoColumns, kNotSent, kTooManyRows, kUsage };

enum class Kind : uint32_t { Text, Integer, Boolean, Real, Date, Decimal, Currency, Other };

inline constexpr uint32_t kMaxColumns = 256;
inline constexpr int kMaxRows = 4 * 1024 * 1024;

// Buffered writes to the program's output.
class Writer {
public:
    explicit Writer(int fd) : fd_(fd) {}
    void Number(uint32_t value) { Bytes(&value, sizeof value); }
    void Text(const char* data, size_t size)
    {
        Number(static_cast<uint32_t>(size));
        Bytes(data, size);
    }
    [[nodiscard]] bool Flush()
    {
        ok_ = ok_ && platform::WriteAll(fd_, buffer_.data(), buffer_.size());
        buffer_.clear();
        return ok_;
    }

private:
    void Bytes(const void* data, size_t size)
    {
        buffer_.append(static_cast<const char*>(data), size);
        if (buffer_.size() >= 64 * 1024)
            (void)Flush();
    }
    int fd_;
    bool ok_ = true;
    std::string buffer_;
};

// Reads the image back; each read is false once the bytes run out.
class Reader {
public:
    explicit Reader(std::string_view bytes) : bytes_(bytes) {}
    [[nodiscard]] bool Number(uint32_t& value)
    {
        if (bytes_.size() < sizeof value)
            return false;
        std::memcpy(&value, bytes_.data(), sizeof value);
        bytes_.remove_prefix(sizeof value);
        return true;
    }
    [[nodiscard]] bool Text(std::string& text)
    {
        uint32_t size = 0;
        if (!Number(size) || bytes_.size() < size)
            return false;
        text.assign(bytes_.substr(0, size));
        bytes_.remove_prefix(size);
        return true;
    }
    [[nodiscard]] bool AtEnd() const { return bytes_.empty(); }

private:
    std::string_view bytes_;
};

} // namespace tableimage
