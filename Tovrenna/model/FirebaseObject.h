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

#include <algorithm>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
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

// One change of a live record list (RecordList): what happened, where, and to which record.
template <FirebaseObject T>
struct RecordChange {
    using Record = std::shared_ptr<const T>;

    platform::cloud::ResultChange kind = platform::cloud::ResultChange::added;
    std::size_t index = 0;  // the record's place in the list: after the change, or before it for removed
    Record record;          // the record now (null for removed)
    Record previous;        // the record it replaces or removes (null for added)

    // Makes the same change to `list`, a copy of the record list that others may also have edited
    // (an entry taken out early): a record that is no longer where the list had it is looked for,
    // and a change to one that is gone changes nothing.
    void applyTo(std::vector<Record>& list) const {
        using platform::cloud::ResultChange;
        if (kind == ResultChange::added) {
            list.insert(list.begin() + static_cast<std::ptrdiff_t>(std::min(index, list.size())), record);
            return;
        }
        auto at = list.begin() + static_cast<std::ptrdiff_t>(std::min(index, list.size()));
        if (at == list.end() || *at != previous) at = std::find(list.begin(), list.end(), previous);
        if (at == list.end()) return;
        if (kind == ResultChange::removed)
            list.erase(at);
        else
            *at = record;
    }
};

// A live list of the records a query selects, kept in document id order: built from the store's
// first result, then changed one document at a time as writes change the result, never read
// again. Records are shared and immutable, so a change moves pointers, not records.
//
// A document that does not decode is left out of the first list silently (somebody else's data);
// one that stops decoding after a write leaves the list, and `onUndecodable` hears its id and why.
template <FirebaseObject T>
class RecordList final : public platform::cloud::ResultListener {
public:
    using Record = std::shared_ptr<const T>;

    struct Handlers {
        std::function<void(const std::vector<Record>&)> onList;  // the first list
        std::function<void(const RecordChange<T>&)> onChange;   // each change after it
        std::function<void(std::string_view id, const platform::json::DecodingError&)> onUndecodable;
    };

    explicit RecordList(Handlers handlers) : handlers_(std::move(handlers)) {}

    // The list as it stands; empty until the first result is delivered.
    const std::vector<Record>& records() const { return records_; }

    void reserve(std::size_t count) override {
        ids_.reserve(count);
        records_.reserve(count);
        expected_ = count;
    }
    bool add(std::string_view id, platform::json::FieldSource& fields) override {
        T& record = slot();
        try {
            platform::json::decodeFields(fields, record);
        } catch (const platform::json::DecodingError&) {
            record = T{};  // the slot waits for the next record
            return false;  // a document of another shape is somebody else's data; the rest stands
        }
        records_.push_back(Record(block_, &record));
        ++used_;
        ids_.push_back(keep(id, record));
        return true;
    }
    void arrange(const std::vector<std::size_t>& order) override {
        platform::cloud::applyOrder(records_, order);
        platform::cloud::applyOrder(ids_, order);
    }
    // A part is a list of its own, read on another thread; its records keep their blocks when
    // they move into this list.
    std::unique_ptr<platform::cloud::ResultBuilder> part() override { return std::make_unique<RecordList>(Handlers{}); }
    void join(std::vector<std::unique_ptr<platform::cloud::ResultBuilder>>& parts,
              const std::vector<std::uint32_t>& from) override {
        std::vector<std::size_t> taken(parts.size());
        records_.reserve(records_.size() + from.size());
        ids_.reserve(ids_.size() + from.size());
        for (std::uint32_t k : from) {
            auto& part = static_cast<RecordList&>(*parts[k]);
            const std::size_t i = taken[k]++;
            records_.push_back(std::move(part.records_[i]));
            ids_.push_back(part.ids_[i]);
        }
        for (auto& part : parts)
            if (part) spareIds_.splice(spareIds_.end(), static_cast<RecordList&>(*part).spareIds_);
    }
    void deliver() override {
        block_.reset();  // each record holds its block from here on
        if (handlers_.onList) handlers_.onList(records_);
    }
    void change(platform::cloud::ResultChange kind, std::string_view id, platform::json::FieldSource* fields) override {
        using platform::cloud::ResultChange;
        auto place = std::lower_bound(ids_.begin(), ids_.end(), id);
        const bool held = place != ids_.end() && *place == id;
        const auto index = static_cast<std::size_t>(place - ids_.begin());
        RecordChange<T> change;
        change.index = index;
        if (held) change.previous = records_[index];
        if (kind != ResultChange::removed && fields) {
            try {
                auto record = std::make_shared<T>();
                platform::json::decodeFields(*fields, *record);
                change.record = std::move(record);
            } catch (const platform::json::DecodingError& error) {
                if (handlers_.onUndecodable) handlers_.onUndecodable(id, error);
            }
        }
        if (change.record) {
            change.kind = held ? ResultChange::modified : ResultChange::added;
            if (held) {
                records_[index] = change.record;
                ids_[index] = keep(id, *change.record);  // the record before may go now
            } else {
                ids_.insert(place, keep(id, *change.record));
                records_.insert(records_.begin() + static_cast<std::ptrdiff_t>(index), change.record);
            }
        } else {
            if (!held) return;  // it was never in the list
            change.kind = ResultChange::removed;
            ids_.erase(place);
            records_.erase(records_.begin() + static_cast<std::ptrdiff_t>(index));
        }
        if (handlers_.onChange) handlers_.onChange(change);
    }

private:
    // The first result's records are made a block at a time, each record sharing its block's
    // ownership: a few allocations in place of one per record, which is much of what reading
    // years of entries costs in a fresh process. A block lives while any of its records does.
    static constexpr std::size_t blockSize = 64;

    T& slot() {
        if (!block_ || used_ == blockLength_) {
            // Past the count expected (a part of a result is told only about how many it may
            // get), blocks as large as the list so far, up to a whole one.
            const std::size_t left =
                expected_ > records_.size() ? expected_ - records_.size() : std::min(blockSize, records_.size() + 1);
            blockLength_ = std::min(left, blockSize);
            block_ = std::make_shared<T[]>(blockLength_);
            used_ = 0;
        }
        return block_[used_];
    }

    // The id of each record's document as the list keeps it: the record's own id where it holds
    // it (an entry names itself), else a copy in spareIds_, so years of ids are not held twice.
    std::string_view keep(std::string_view id, const T& record) {
        if constexpr (requires {
                          { record.id() } -> std::same_as<const std::string&>;
                      }) {
            if (record.id() == id) return record.id();
        }
        return spareIds_.emplace_back(id);
    }

    Handlers handlers_;
    // The document id of each record, ascending; each views its record's own id or a spare one.
    std::vector<std::string_view> ids_;
    std::list<std::string> spareIds_;  // ids no record holds; a list, so views into it stay put
    std::vector<Record> records_;
    std::shared_ptr<T[]> block_;  // the block the first result's records go into
    std::size_t blockLength_ = 0, used_ = 0, expected_ = 0;
};

// Follows the records of the whole collection, or of the query that `builder` makes of it, as a
// RecordList. `onError` hears the error that ends the listener. Callbacks run on the main loop.
template <FirebaseObject T>
platform::cloud::ListenerRegistration listenToRecords(platform::cloud::DocumentStore& store, QueryBuilder builder,
                                                      typename RecordList<T>::Handlers handlers,
                                                      std::function<void(const platform::cloud::CloudError&)> onError) {
    platform::cloud::Query query{std::string(T::collection), {}};
    if (builder) query = builder(std::move(query));
    return store.listenToResults(std::move(query), std::make_shared<RecordList<T>>(std::move(handlers)),
                                 std::move(onError));
}

// As listenToRecords, handing `onRecords` the whole list (in id order, without the documents
// that do not decode) first and after each change: for small lists that are wanted whole.
template <FirebaseObject T>
platform::cloud::ListenerRegistration listenToAll(platform::cloud::DocumentStore& store, QueryBuilder builder,
                                                  std::function<void(std::vector<T>)> onRecords,
                                                  std::function<void(const platform::cloud::CloudError&)> onError) {
    auto copy = [onRecords = std::move(onRecords)](const std::vector<std::shared_ptr<const T>>& records) {
        std::vector<T> list;
        list.reserve(records.size());
        for (const auto& record : records) list.push_back(*record);
        onRecords(std::move(list));
    };
    // The list is the listener's own; each change hands over a copy of it as it then stands.
    auto list = std::make_shared<std::vector<std::shared_ptr<const T>>>();
    typename RecordList<T>::Handlers handlers;
    handlers.onList = [copy, list](const std::vector<std::shared_ptr<const T>>& records) {
        *list = records;
        copy(*list);
    };
    handlers.onChange = [copy, list](const RecordChange<T>& change) {
        change.applyTo(*list);
        copy(*list);
    };
    return listenToRecords<T>(store, std::move(builder), std::move(handlers), std::move(onError));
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
