/*
 * Builds filter lists, checks their form and tests documents against them in memory. validate
 * reports a malformed query by throwing, while matches does not throw for one: an `in` filter
 * without an array simply matches nothing. All value comparison goes through sameValue, which
 * calls itself for nested arrays and maps.
 */
#include "platform/cloud/Query.h"

#include "platform/cloud/CloudError.h"
#include "platform/cloud/DocumentStore.h"

#include <cmath>
#include <utility>

namespace platform::cloud {

Query& Query::whereEqual(std::string field, json::Value value) & {
    filters.push_back(Filter{std::move(field), Filter::Op::equal, std::move(value)});
    return *this;
}

// For temporaries. Inside, the query is a named object, so the call picks the & form; the result
// is then moved out, and a chain never returns a reference to a dead temporary.
Query Query::whereEqual(std::string field, json::Value value) && {
    whereEqual(std::move(field), std::move(value));
    return std::move(*this);
}

Query& Query::whereIn(std::string field, json::Array values) & {
    filters.push_back(Filter{std::move(field), Filter::Op::in, json::Value(std::move(values))});
    return *this;
}

Query Query::whereIn(std::string field, json::Array values) && {
    whereIn(std::move(field), std::move(values));
    return std::move(*this);
}

// Throws at the first problem found. A query without filters passes if its collection name does.
void validate(const Query& query) {
    checkCollectionName(query.collection);
    for (const Filter& filter : query.filters) {
        if (filter.field.empty())
            throw CloudError(CloudError::Code::invalidArgument, "a query filter needs a field name");
        // An equal filter may hold a value of any type, arrays included.
        if (filter.op != Filter::Op::in) continue;
        const json::Array* values = filter.value.getIf<json::Array>();
        if (!values)
            throw CloudError(CloudError::Code::invalidArgument,
                             "an 'in' filter on \"" + filter.field + "\" needs an array of values");
        if (values->empty())
            throw CloudError(CloudError::Code::invalidArgument,
                             "an 'in' filter on \"" + filter.field + "\" needs at least one value");
        if (values->size() > maxInValues)
            throw CloudError(CloudError::Code::invalidArgument,
                             "an 'in' filter on \"" + filter.field + "\" accepts at most " +
                                 std::to_string(maxInValues) + " values");
    }
}

namespace {

bool sameNumber(const json::Value& a, const json::Value& b) {
    if (a.isInteger() && b.isInteger()) return a.asInt() == b.asInt();
    if (a.isDouble() && b.isDouble()) return *a.getIf<double>() == *b.getIf<double>();
    // One is an integer and the other a double. The integer 9007199254740993 and the double
    // 9007199254740992.0 would be equal as doubles but differ here. NaN fails the range test, and
    // 1.5 the whole-number test.
    const std::int64_t i = a.isInteger() ? a.asInt() : b.asInt();
    const double d = a.isDouble() ? *a.getIf<double>() : *b.getIf<double>();
    // Converting the integer to double would round large values; compare in the integer domain.
    if (!(d >= -0x1p63 && d < 0x1p63) || std::trunc(d) != d) return false;
    // The cast is defined only because the range was checked first; 2^63 itself is excluded as it
    // does not fit.
    return static_cast<std::int64_t>(d) == i;
}

}  // namespace

bool sameValue(const json::Value& a, const json::Value& b) {
    // Goes before the type check and applies at every depth, so [1] equals [1.0].
    if (a.isNumber() && b.isNumber()) return sameNumber(a, b);
    if (a.type() != b.type()) return false;
    if (const json::Array* left = a.getIf<json::Array>()) {
        const json::Array& right = b.asArray();
        if (left->size() != right.size()) return false;
        for (std::size_t i = 0; i < left->size(); ++i)
            if (!sameValue((*left)[i], right[i])) return false;
        return true;
    }
    if (const json::Object* left = a.getIf<json::Object>()) {
        const json::Object& right = b.asObject();
        // With equal sizes and unique keys, finding every left key on the right is enough; no
        // second pass is needed.
        if (left->size() != right.size()) return false;
        for (const auto& [key, value] : *left) {
            const json::Value* other = right.find(key);
            if (!other || !sameValue(value, *other)) return false;
        }
        return true;
    }
    return a == b;
}

// Without filters every document matches. A missing field fails at once, whereas a stored null is
// present and can equal a null filter value.
bool matches(const Query& query, const json::Object& document) {
    for (const Filter& filter : query.filters) {
        const json::Value* stored = document.find(filter.field);
        if (!stored) return false;
        if (filter.op == Filter::Op::equal) {
            if (!sameValue(*stored, filter.value)) return false;
            continue;
        }
        const json::Array* accepted = filter.value.getIf<json::Array>();
        if (!accepted) return false;
        bool any = false;
        // The stored value is compared as a whole, so a stored array matches only a candidate that
        // is itself an equal array.
        for (const json::Value& candidate : *accepted) {
            if (sameValue(*stored, candidate)) {
                any = true;
                break;
            }
        }
        if (!any) return false;
    }
    return true;
}

}  // namespace platform::cloud
