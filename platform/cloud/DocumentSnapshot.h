#pragma once
// DocumentSnapshot and QuerySnapshot: what a read or a listener hands back. A snapshot is a copy,
// taken when the read ran; it never changes afterwards.
//
// A document that does not exist reads as a snapshot without data, which callers tell apart from
// a failed read (that throws CloudError, or reaches a listener as its error argument).

#include "platform/json/Value.h"

#include <optional>
#include <string>
#include <vector>

namespace platform::cloud {

struct DocumentSnapshot {
    std::string id;
    std::optional<json::Object> data;  // empty: no such document

    bool exists() const { return data.has_value(); }
    bool operator==(const DocumentSnapshot&) const = default;
};

struct QuerySnapshot {
    std::vector<DocumentSnapshot> documents;  // ordered by document id

    bool operator==(const QuerySnapshot&) const = default;
};

}  // namespace platform::cloud
