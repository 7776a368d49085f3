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
#include <optional>
#include <functional>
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
// rvalue form moves each document into the decoder instead of copying it.
template <FirebaseObject T>
std::vector<T> decodeDocuments(const platform::cloud::QuerySnapshot& snapshot) {
    std::vector<T> records;
    records.reserve(snapshot.documents.size());
    for (const platform::cloud::DocumentSnapshot& document : snapshot.documents) {
        if (!document.data) continue;
        try {
            records.push_back(platform::json::decode<T>(platform::json::Value(*document.data)));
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
            records.push_back(platform::json::decode<T>(data));
        } catch (const platform::json::DecodingError&) {
        }
    }
    return records;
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
