#pragma once
// Query: a collection and the AND-ed field filters that select its documents.
//
//     auto q = Query{"JournalEntries"}.whereEqual("User_FK", userId).whereEqual("IsDeleted", false);
//     QuerySnapshot result = co_await store->query(q);
//
// Filters name top-level fields. A field that a document lacks matches no filter. Values compare
// as a document database compares them: numbers by value (the integer 1 equals the double 1.0),
// maps without regard to key order, everything else by type and value.
//
// Plain values; the free functions below are pure and safe from any thread.

#include "platform/json/Value.h"

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace platform::cloud {

struct Filter {
    enum class Op { equal, in };

    std::string field;
    Op op = Op::equal;
    json::Value value;  // for `in`: an Array of the accepted values

    bool operator==(const Filter&) const = default;
};

struct Query {
    Query() = default;
    explicit Query(std::string collection, std::vector<Filter> filters = {})
        : collection(std::move(collection)), filters(std::move(filters)) {}

    std::string collection;
    std::vector<Filter> filters;

    Query& whereEqual(std::string field, json::Value value) &;
    Query whereEqual(std::string field, json::Value value) &&;
    Query& whereIn(std::string field, json::Array values) &;
    Query whereIn(std::string field, json::Array values) &&;

    bool operator==(const Query&) const = default;
};

// The most values one `in` filter may list; more is refused rather than split into several reads.
inline constexpr std::size_t maxInValues = 10;

// Throws CloudError invalidArgument for a collection name that is not one path segment, an empty
// field name, or an `in` filter whose value is not an Array of 1 to maxInValues values.
void validate(const Query& query);

// Whether `document` passes every filter of `query` (the collection is not checked).
bool matches(const Query& query, const json::Object& document);

// Equality as queries see it (see the header comment).
bool sameValue(const json::Value& a, const json::Value& b);

}  // namespace platform::cloud
