// Document-store queries against a plain scan. The input is a short program of writes, removals
// and queries over two collections, a few ids and a few fields whose values collide across types
// (1, 1.0, "1", true, -0.0, NaN, huge integers, maps in either key order). After every step the
// store's answer, and what a listener on the first query last heard, must be exactly the
// documents a scan of what was written would pick, in id order, with the data written.

#include "fuzz/FuzzCheck.h"
#include "fuzz/FuzzValues.h"
#include "platform/cloud/CloudError.h"
#include "platform/cloud/SqliteDocumentStore.h"
#include "platform/runtime/MainLoop.h"
#include "platform/runtime/Task.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>

namespace cloud = platform::cloud;
namespace json = platform::json;
namespace runtime = platform::runtime;

namespace {

// One loop for the whole run: a loop starts its background threads, which would cost more than
// the input itself.
runtime::MainLoop& sharedLoop() {
    static runtime::MainLoop loop{std::make_shared<runtime::ManualClock>()};
    return loop;
}

const char* const collections[] = {"C", "D"};
const char* const ids[] = {"a", "b", "c", "d", "e", "f"};
const char* const fields[] = {"x", "y", "User_FK", "z"};

json::Value scalar(FuzzedDataProvider& in) {
    switch (in.ConsumeIntegralInRange(0, 17)) {
        case 0: return json::Value();
        case 1: return json::Value(false);
        case 2: return json::Value(true);
        case 3: return json::Value(std::int64_t{in.ConsumeIntegralInRange(-2, 2)});
        case 4: return json::Value(static_cast<double>(in.ConsumeIntegralInRange(-2, 2)));
        case 5: return json::Value(-0.0);
        case 6: return json::Value(1.5);
        case 7: return json::Value(std::numeric_limits<double>::quiet_NaN());
        case 8: return json::Value(std::numeric_limits<std::int64_t>::max());
        case 9: return json::Value(std::numeric_limits<std::int64_t>::min());
        case 10: return json::Value(9223372036854775808.0);   // 2^63, one past the largest integer
        case 11: return json::Value(std::int64_t{9007199254740993});  // 2^53 + 1: no double holds it
        case 12: return json::Value(9007199254740992.0);
        case 13: return json::Value(std::string(in.PickValueInArray({"", "1", "x", "X", "x\0y"})));
        case 14: return json::Value(std::numeric_limits<double>::infinity());
        case 15:
            return json::Value(platform::Date{std::chrono::seconds{in.ConsumeIntegralInRange(-1, 1)}});
        case 16: return json::Value(in.ConsumeRandomLengthString(8));
        default: return json::Value(std::int64_t{1});
    }
}

json::Value value(FuzzedDataProvider& in, int depth = 0) {
    if (depth >= 2) return scalar(in);
    switch (in.ConsumeIntegralInRange(0, 5)) {
        case 0: {
            json::Array array;
            for (int n = in.ConsumeIntegralInRange(0, 3); n > 0; --n) array.push_back(value(in, depth + 1));
            return json::Value(std::move(array));
        }
        case 1: {
            json::Object object;
            for (int n = in.ConsumeIntegralInRange(0, 3); n > 0; --n)
                object.set(in.PickValueInArray(fields), value(in, depth + 1));
            return json::Value(std::move(object));
        }
        default: return scalar(in);
    }
}

json::Object document(FuzzedDataProvider& in) {
    json::Object object;
    for (int n = in.ConsumeIntegralInRange(0, 4); n > 0; --n) object.set(in.PickValueInArray(fields), value(in));
    return object;
}

cloud::Query query(FuzzedDataProvider& in) {
    cloud::Query q{in.PickValueInArray(collections)};
    for (int n = in.ConsumeIntegralInRange(0, 3); n > 0; --n) {
        std::string field = in.PickValueInArray(fields);
        if (in.ConsumeBool()) {
            q.whereEqual(std::move(field), value(in));
        } else {
            json::Array accepted;
            for (int k = in.ConsumeIntegralInRange(1, 4); k > 0; --k) accepted.push_back(value(in));
            q.whereIn(std::move(field), std::move(accepted));
        }
    }
    return q;
}

// Merge as the store documents it: maps merge key by key, anything else is replaced.
void mergeInto(json::Object& stored, const json::Object& written) {
    for (const auto& [key, value] : written) {
        json::Value* old = stored.find(key);
        if (old && old->isObject() && value.isObject())
            mergeInto(old->asObject(), value.asObject());
        else
            stored.set(key, value);
    }
}

// Documents equal as stored values: key order aside, doubles to the bit.
bool sameData(const json::Value& a, const json::Value& b) {
    if (a.isObject() && b.isObject()) {
        const json::Object& x = a.asObject();
        const json::Object& y = b.asObject();
        if (x.size() != y.size()) return false;
        for (const auto& [key, value] : x) {
            const json::Value* other = y.find(key);
            if (!other || !sameData(value, *other)) return false;
        }
        return true;
    }
    if (a.isArray() && b.isArray()) {
        if (a.asArray().size() != b.asArray().size()) return false;
        for (std::size_t i = 0; i < a.asArray().size(); ++i)
            if (!sameData(a.asArray()[i], b.asArray()[i])) return false;
        return true;
    }
    return fuzz::identical(a, b);
}

using Model = std::map<std::string, std::map<std::string, json::Object>>;  // collection, id

// The plain scan: every document of the collection, in id order, that passes every filter.
std::vector<std::pair<std::string, json::Object>> scan(const Model& model, const cloud::Query& q) {
    std::vector<std::pair<std::string, json::Object>> out;
    auto it = model.find(q.collection);
    if (it == model.end()) return out;
    for (const auto& [id, data] : it->second)
        if (cloud::matches(q, data)) out.emplace_back(id, data);
    return out;
}

bool agrees(const cloud::QuerySnapshot& snapshot, const std::vector<std::pair<std::string, json::Object>>& expected) {
    if (snapshot.documents.size() != expected.size()) return false;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const cloud::DocumentSnapshot& d = snapshot.documents[i];
        if (d.id != expected[i].first || !d.data || !sameData(json::Value(*d.data), json::Value(expected[i].second)))
            return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    runtime::MainLoop& loop = sharedLoop();
    auto store = cloud::SqliteDocumentStore::open(loop, ":memory:");
    Model model;

    const cloud::Query watched = query(in);
    std::optional<cloud::QuerySnapshot> heard;
    bool listenerFailed = false;
    cloud::ListenerRegistration registration =
        store->listen(watched, [&](const cloud::QuerySnapshot* snapshot, const cloud::CloudError* error) {
            if (snapshot) heard = *snapshot;
            if (error) listenerFailed = true;
        });

    for (int step = 0; step < 24 && in.remaining_bytes() > 0; ++step) {
        const std::string collection = in.PickValueInArray(collections);
        const std::string id = in.PickValueInArray(ids);
        switch (in.ConsumeIntegralInRange(0, 3)) {
            case 0:
            case 1: {
                const bool merge = in.ConsumeBool();
                json::Object written = document(in);
                runtime::runBlocking(loop, store->set(collection, id, written,
                                                      merge ? cloud::Write::merge : cloud::Write::replace));
                json::Object& stored = model[collection][id];
                if (merge)
                    mergeInto(stored, written);
                else
                    stored = std::move(written);
                break;
            }
            case 2:
                runtime::runBlocking(loop, store->remove(collection, id));
                model[collection].erase(id);
                break;
            default: {
                const cloud::Query q = query(in);
                const cloud::QuerySnapshot answer = runtime::runBlocking(loop, store->query(q));
                FUZZ_CHECK(agrees(answer, scan(model, q)));
                break;
            }
        }
        loop.runUntilIdle();
        FUZZ_CHECK(!listenerFailed);
        FUZZ_CHECK(heard && agrees(*heard, scan(model, watched)));
    }
    registration.remove();
    return 0;
}
