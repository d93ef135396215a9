#pragma once
// Values read from the database, kept until its next committed change: while the database's
// change count stays the same, a kept value is what a read would give, without the read. Only
// a value found is kept, never a failed or empty read. Without a change count (no write-ahead
// log) every Get reads.
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <utility>

#include "records/CppSQLite3DB.h"

template <typename Key, typename Value>
class CommittedCache {
public:
    // The kept value for the key, else read(), a std::optional<Value> from the database.
    template <typename Read>
    std::optional<Value> Get(const CppSQLite3DB& db, const Key& key, Read&& read)
    {
        const std::optional<uint64_t> now = db.ChangeStamp();
        if (!now)
            return std::forward<Read>(read)();
        {
            const std::lock_guard lock(lock_);
            if (stamp_ == now) {
                if (const auto kept = values_.find(key); kept != values_.end())
                    return kept->second;
            }
        }
        // Taken before the read's snapshot may begin: a change the read missed is counted after.
        const std::optional<uint64_t> stamp = db.ReadStamp();
        std::optional<Value> value = std::forward<Read>(read)();
        if (value && stamp)
            Keep(*stamp, key, *value);
        return value;
    }

private:
    // Enough for every PC, plan or account of a café; keys that do not exist are never kept.
    static constexpr size_t kMaxValues = 65536;

    void Keep(uint64_t stamp, const Key& key, const Value& value)
    {
        const std::lock_guard lock(lock_);
        // A value read before a change that another read already saw is not kept.
        if (stamp_ && stamp < *stamp_)
            return;
        if (stamp_ != stamp || values_.size() >= kMaxValues) {
            values_.clear();
            stamp_ = stamp;
        }
        values_.insert_or_assign(key, value);
    }

    std::mutex lock_;
    std::optional<uint64_t> stamp_;
    std::map<Key, Value> values_;
};
