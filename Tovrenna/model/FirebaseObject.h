#pragma once
// The binding between a record and the cloud documents that hold it, and the three operations
// every such record shares: read one document, read a collection (or a query over it), write a
// record back.
//
// A record joins by giving its collection name and, when the record itself knows its document,
// a `documentID()`:
//
//     struct User {
//         static constexpr std::string_view collection = "Users";
//         std::string documentID() const { return key.value_or(""); }
//         ...
//     };
//     User user = co_await fetch<User>(store, "k3y");
//     auto mine = co_await fetchAll<JournalEntry>(store, [&](cloud::Query q) {
//         return std::move(q).whereEqual("User_FK", userID);
//     });
//     co_await update(store, user, cloud::Write::merge);
//
// Records whose document is named from outside (a preference kept under the user's sign-in id)
// are written with `updateAt`.
//
// The operations hold no state; they run on the main loop like the store they use, and the store
// must outlive the task.

#include "platform/cloud/CloudError.h"
#include "platform/cloud/DocumentSnapshot.h"
#include "platform/cloud/DocumentStore.h"
#include "platform/cloud/Query.h"
#include "platform/json/Codec.h"
#include "platform/runtime/Task.h"

#include <concepts>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tovrenna {

// A record coded through its key map and kept in one collection.
template <class T>
concept FirebaseObject = platform::json::Describable<T> && requires {
    { T::collection } -> std::convertible_to<std::string_view>;
};

// A record that names its own document (an entry by its id, a user by its key).
template <class T>
concept SelfIdentifiedFirebaseObject = FirebaseObject<T> && requires(const T& record) {
    { record.documentID() } -> std::convertible_to<std::string>;
};

// A record that has no document id yet. Raised before anything is written.
struct MissingDocumentIDError : platform::cloud::CloudError {
    explicit MissingDocumentIDError(std::string_view what)
        : platform::cloud::CloudError(Code::invalidArgument, std::string(what) + " has no document id") {}
};

// Builds a query from the record type's collection query: adds filters and returns it.
using QueryBuilder = std::function<platform::cloud::Query(platform::cloud::Query)>;

// The records of `snapshot` that decode, in the snapshot's order; the others are skipped. The
// const form copies only what each record keeps; the rvalue form moves it out of the documents.
template <FirebaseObject T>
std::vector<T> decodeDocuments(const platform::cloud::QuerySnapshot& snapshot) {
    std::vector<T> records;
    records.reserve(snapshot.documents.size());
    for (const platform::cloud::DocumentSnapshot& document : snapshot.documents) {
        if (!document.data) continue;
        try {
            records.push_back(platform::json::decodeObject<T>(*document.data));
        } catch (const platform::json::DecodingError&) {
            // A document of another shape is somebody else's data; the rest of the list stands.
        }
    }
    return records;
}

template <FirebaseObject T>
std::vector<T> decodeDocuments(platform::cloud::QuerySnapshot&& snapshot) {
    std::vector<T> records;
    records.reserve(snapshot.documents.size());
    for (platform::cloud::DocumentSnapshot& document : snapshot.documents) {
        if (!document.data) continue;
        platform::json::Value data(std::move(*document.data));
        document.data.reset();  // release each document as soon as it is decoded
        try {
            records.push_back(platform::json::decode<T>(std::move(data)));
        } catch (const platform::json::DecodingError&) {
        }
    }
    return records;
}

// Builds a listener's list of records straight from the documents as the store reads them, so
// no document is ever held as an Object; documents that do not decode are left out.
template <FirebaseObject T>
class RecordListBuilder final : public platform::cloud::ResultBuilder {
public:
    explicit RecordListBuilder(std::function<void(std::vector<T>)> onRecords) : onRecords_(std::move(onRecords)) {}

    void reserve(std::size_t count) override { records_.reserve(count); }
    bool add(std::string_view, platform::json::FieldSource& fields) override {
        try {
            platform::json::decodeFields(fields, records_.emplace_back());
            return true;
        } catch (const platform::json::DecodingError&) {
            records_.pop_back();
            return false;
        }
    }
    void arrange(const std::vector<std::size_t>& order) override { platform::cloud::applyOrder(records_, order); }
    void deliver() override { onRecords_(std::move(records_)); }

private:
    std::function<void(std::vector<T>)> onRecords_;
    std::vector<T> records_;
};

// Follows the records of the whole collection, or of the query that `builder` makes of it: each
// result reaches `onRecords` in id order, without the documents that do not decode. `onError`
// hears the error that ends the listener. Callbacks run on the main loop.
template <FirebaseObject T>
platform::cloud::ListenerRegistration listenToAll(platform::cloud::DocumentStore& store, QueryBuilder builder,
                                                  std::function<void(std::vector<T>)> onRecords,
                                                  std::function<void(const platform::cloud::CloudError&)> onError) {
    platform::cloud::Query query{std::string(T::collection), {}};
    if (builder) query = builder(std::move(query));
    return store.listenToResults(
        std::move(query),
        [onRecords = std::move(onRecords)]() -> std::unique_ptr<platform::cloud::ResultBuilder> {
            return std::make_unique<RecordListBuilder<T>>(onRecords);
        },
        std::move(onError));
}

// One document by id. Throws the store's CloudError, CloudError notFound when there is no such
// document, or the DecodingError of a document of another shape.
template <FirebaseObject T>
platform::runtime::Task<T> fetch(platform::cloud::DocumentStore& store, std::string documentID) {
    platform::cloud::DocumentSnapshot snapshot = co_await store.get(std::string(T::collection), documentID);
    if (!snapshot.data)
        throw platform::cloud::CloudError(platform::cloud::CloudError::Code::notFound,
                                std::string(T::collection) + "/" + documentID + " does not exist");
    co_return platform::json::decode<T>(platform::json::Value(std::move(*snapshot.data)));
}

// The whole collection, or the query that `builder` makes of it. Documents that do not decode are
// left out; a failed read throws.
template <FirebaseObject T>
platform::runtime::Task<std::vector<T>> fetchAll(platform::cloud::DocumentStore& store,
                                                 QueryBuilder builder = {}) {
    platform::cloud::Query query{std::string(T::collection), {}};
    if (builder) query = builder(std::move(query));
    platform::cloud::QuerySnapshot snapshot = co_await store.query(std::move(query));
    co_return decodeDocuments<T>(std::move(snapshot));
}

// Writes `record` to the document `documentID` of its collection. With merge, stored fields the
// record leaves out (its empty optionals) keep their values. An empty id fails with
// MissingDocumentIDError and writes nothing.
template <FirebaseObject T>
platform::runtime::Task<void> updateAt(platform::cloud::DocumentStore& store, std::string documentID, T record,
                                       platform::cloud::Write mode) {
    if (documentID.empty()) throw MissingDocumentIDError(T::collection);
    platform::json::Object fields = platform::json::encodeObject(record, platform::json::Form::document);
    co_await store.set(std::string(T::collection), std::move(documentID), std::move(fields), mode);
}

// Writes `record` to its own document.
template <SelfIdentifiedFirebaseObject T>
platform::runtime::Task<void> update(platform::cloud::DocumentStore& store, T record, platform::cloud::Write mode) {
    std::string id = record.documentID();
    return updateAt<T>(store, std::move(id), std::move(record), mode);
}

}  // namespace tovrenna
