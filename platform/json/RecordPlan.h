#pragma once
// The layout of a record whose members are all texts, flags, dates and lists of texts (plain or
// optional): where each member lies in the record and how it is held. Readers that go through a
// document once, member by member in the document's own order, write such a record straight from
// what they read, instead of looking each of its keys up in turn (see Keys<T>, which makes the
// plan from the record's describe(), and decodeJSON and decodeFields, which use it).
//
// A planned read is only ever a shortcut: whenever it meets anything it does not handle exactly
// as the keyed read would (a null where a value is required, a value of another type, a repeated
// key, an unknown member that is not a plain scalar, ...) it gives up, and the keyed read runs
// on a fresh record and says what is wrong.

#include "platform/json/ISO8601.h"
#include "platform/text/OptionalText.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::json::detail {

enum class MemberKind : unsigned char { text, flag, date, textList };

struct PlannedMember {
    std::string_view key;
    MemberKind kind = MemberKind::text;
    bool optional = false;
    bool compact = false;    // a text held as a platform::text::OptionalText (always optional)
    std::size_t offset = 0;  // of the member (or of its std::optional) from the record's start
};

// A member's key as it appears in JSON text, closing quote included, padded so that it can be
// compared in whole blocks; length 0 when the key is too long for that or holds anything but
// printable ASCII, a quote or a backslash (such a key in the text is then read the long way).
struct QuotedKey {
    static constexpr std::size_t capacity = 32;
    alignas(16) char bytes[capacity] = {};
    std::size_t length = 0;

    explicit QuotedKey(std::string_view key) {
        if (key.size() + 1 > capacity)
            return;
        for (const char c : key)
            if (c < 0x20 || c > 0x7E || c == '"' || c == '\\')
                return;
        key.copy(bytes, key.size());
        bytes[key.size()] = '"';
        length = key.size() + 1;
    }
};

struct RecordPlan {
    // Up to 64 members, so that one word can say which ones a document has given.
    static constexpr std::size_t maxMembers = 64;

    std::vector<PlannedMember> members;  // in describe() order
    std::vector<QuotedKey> quotedKeys;   // members' keys as written in JSON, in the same order
    bool direct = true;                  // every member is of a planned kind

    void add(const PlannedMember& member) {
        members.push_back(member);
        quotedKeys.emplace_back(member.key);
    }

    // The member `key`, looked for first at `next` (documents are mostly written in the
    // record's own key order); nothing when the record has no such key.
    const PlannedMember* find(std::string_view key, std::size_t& next) const {
        const std::size_t n = members.size();
        if (next < n && members[next].key == key)
            return &members[next++];
        for (std::size_t i = 0; i < n; ++i) {
            if (members[i].key == key) {
                next = i + 1;
                return &members[i];
            }
        }
        return nullptr;
    }
};

// Writes one member of the record at `record`, as the plan says it is held. The caller has made
// sure the member's kind matches.
class PlannedWriter {
public:
    PlannedWriter(const RecordPlan& plan, void* record) : plan_(plan), record_(static_cast<char*>(record)) {}

    // Marks `member` given; false when it was given before (a repeated key).
    bool give(const PlannedMember& member) {
        const std::uint64_t bit = std::uint64_t{1} << (&member - plan_.members.data());
        if (given_ & bit)
            return false;
        given_ |= bit;
        return true;
    }

    void text(const PlannedMember& m, std::string_view value) {
        if (m.compact) {
            at<platform::text::OptionalText>(m).assign(value);
        } else if (m.optional) {
            auto& held = at<std::optional<std::string>>(m);
            if (held)
                held->assign(value);
            else
                held.emplace(value);
        } else {
            at<std::string>(m).assign(value);
        }
    }
    void flag(const PlannedMember& m, bool value) {
        if (m.optional)
            at<std::optional<bool>>(m) = value;
        else
            at<bool>(m) = value;
    }
    void date(const PlannedMember& m, Date value) {
        if (m.optional)
            at<std::optional<Date>>(m) = value;
        else
            at<Date>(m) = value;
    }
    // The list to fill, emptied.
    std::vector<std::string>& textList(const PlannedMember& m) {
        std::vector<std::string>* list;
        if (m.optional) {
            auto& held = at<std::optional<std::vector<std::string>>>(m);
            if (!held)
                held.emplace();
            list = &*held;
        } else {
            list = &at<std::vector<std::string>>(m);
        }
        list->clear();
        return *list;
    }
    // A null: empties an optional member; false for a required one (the keyed read refuses it).
    bool null(const PlannedMember& m) {
        if (!m.optional)
            return false;
        reset(m);
        return true;
    }

    // The document is read: optional members it did not give are emptied, as the keyed read
    // empties them; false when it left out a required one.
    bool finish() {
        for (std::size_t i = 0; i < plan_.members.size(); ++i) {
            if (given_ & (std::uint64_t{1} << i))
                continue;
            const PlannedMember& m = plan_.members[i];
            if (!m.optional)
                return false;
            reset(m);
        }
        return true;
    }

private:
    template <class M>
    M& at(const PlannedMember& m) {
        return *reinterpret_cast<M*>(record_ + m.offset);
    }
    void reset(const PlannedMember& m) {
        switch (m.kind) {
            case MemberKind::text:
                if (m.compact)
                    at<platform::text::OptionalText>(m).reset();
                else
                    at<std::optional<std::string>>(m).reset();
                break;
            case MemberKind::flag: at<std::optional<bool>>(m).reset(); break;
            case MemberKind::date: at<std::optional<Date>>(m).reset(); break;
            case MemberKind::textList: at<std::optional<std::vector<std::string>>>(m).reset(); break;
        }
    }

    const RecordPlan& plan_;
    char* record_;
    std::uint64_t given_ = 0;
};

// Reads JSON text into the record at `record` by `plan`, dates as ISO-8601 text. False when it
// gave up (see above), the record then holding some members and not others. Defined with the
// parser.
bool decodePlannedJSON(std::string_view text, const RecordPlan& plan, void* record);

}  // namespace platform::json::detail
