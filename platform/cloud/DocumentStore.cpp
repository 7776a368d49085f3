/*
 * Holds the store behaviour that does not depend on a backend: default versions of two reads, the
 * name checks and the field merge. The defaults are built on the virtual listen() and query(), so
 * a backend that implements those gets both, and may override them with something cheaper. The
 * change-by-change listener relies on snapshots being ordered by document id.
 */
#include "platform/cloud/DocumentStore.h"

#include "platform/json/Codec.h"

#include <algorithm>
#include <optional>
#include <utility>

namespace platform::cloud {

DocumentStore::~DocumentStore() = default;

// The std::function holding this callback may be copied, so the previous snapshot sits behind a
// shared_ptr that all copies share. An empty optional means no result has been delivered yet.
ListenerRegistration DocumentStore::listenToResults(Query q, std::shared_ptr<ResultListener> listener,
                                                    ErrorListener onError) {
    // The snapshot before, to tell what each new one changed.
    auto last = std::make_shared<std::optional<QuerySnapshot>>();
    return listen(std::move(q), [listener = std::move(listener), onError = std::move(onError), last](
                                    const QuerySnapshot* snapshot, const CloudError* error) {
        if (!snapshot) {
            if (error && onError) onError(*error);
            return;
        }
        // The first snapshot is already in id order, so arrange() is not needed. An empty result
        // still reaches deliver().
        if (!*last) {
            listener->reserve(snapshot->documents.size());
            for (const DocumentSnapshot& document : snapshot->documents) {
                if (!document.data) continue;
                json::ObjectFields fields(*document.data);
                listener->add(document.id, fields);
            }
            listener->deliver();
            *last = *snapshot;
            return;
        }
        // Both lists are in id order: walk them side by side.
        const auto& before = (*last)->documents;
        const auto& after = snapshot->documents;
        std::size_t i = 0, j = 0;
        while (i < before.size() || j < after.size()) {
            // The smaller id advances alone. With before a, c and after b, c: a is removed, b is
            // added, then both sides meet at c, which is compared by content.
            if (j == after.size() || (i < before.size() && before[i].id < after[j].id)) {
                if (before[i].data) listener->change(ResultChange::removed, before[i].id, nullptr);
                ++i;
            } else if (i == before.size() || after[j].id < before[i].id) {
                if (after[j].data) {
                    json::ObjectFields fields(*after[j].data);
                    listener->change(ResultChange::added, after[j].id, &fields);
                }
                ++j;
            } else {
                // Equal content is not reported. A document whose data appears or disappears under
                // the same id counts as added or removed, since one without data was never handed
                // to the listener.
                if (before[i].data != after[j].data) {
                    if (!after[j].data) {
                        listener->change(ResultChange::removed, after[j].id, nullptr);
                    } else {
                        json::ObjectFields fields(*after[j].data);
                        listener->change(before[i].data ? ResultChange::modified : ResultChange::added, after[j].id,
                                         &fields);
                    }
                }
                ++i;
                ++j;
            }
        }
        *last = *snapshot;
    });
}

// Both parameters are taken by value because the coroutine still needs the field names after it
// resumes from the query.
runtime::Task<QuerySnapshot> DocumentStore::queryFields(Query q, std::vector<std::string> fields) {
    QuerySnapshot snapshot = co_await query(std::move(q));
    for (DocumentSnapshot& document : snapshot.documents) {
        if (!document.data) continue;
        Object kept;
        // Walking the document rather than the requested names keeps its own key order and skips
        // names it lacks.
        for (auto& [key, value] : *document.data)
            if (std::find(fields.begin(), fields.end(), key) != fields.end()) kept.set(key, std::move(value));
        document.data = std::move(kept);
    }
    co_return snapshot;
}

namespace {

// One segment of a document path: a hosted backend puts these names into URLs, so a slash or a
// dot segment would address some other document.
void checkSegment(std::string_view name, std::string_view what) {
    std::string message;
    if (name.empty())
        message = std::string(what) + " is empty";
    else if (name.find('/') != std::string_view::npos)
        message = std::string(what) + " contains \"/\"";
    else if (name == "." || name == "..")
        message = std::string(what) + " is \"" + std::string(name) + "\"";
    else
        return;
    throw CloudError(CloudError::Code::invalidArgument, message);
}

}  // namespace

void checkCollectionName(std::string_view collection) { checkSegment(collection, "the collection name"); }

// The collection is checked first, so when both names are bad the error speaks of the collection.
void checkDocumentPath(std::string_view collection, std::string_view id) {
    checkCollectionName(collection);
    checkSegment(id, "the document id");
}

// Stored {a: 1, m: {x: 1, y: 2}} with changes {b: 4, m: {y: 3}} gives {a: 1, m: {x: 1, y: 3}, b:
// 4}. An empty map in the changes leaves a stored map as it was.
Object mergeFields(Object stored, Object changes) {
    for (auto& [key, value] : changes) {
        Value* existing = stored.find(key);
        if (existing && existing->isObject() && value.isObject()) {
            *existing = mergeFields(std::move(existing->asObject()), std::move(value.asObject()));
        } else if (existing) {
            *existing = std::move(value);
        } else {
            stored.set(std::move(key), std::move(value));
        }
    }
    return stored;
}

}  // namespace platform::cloud
