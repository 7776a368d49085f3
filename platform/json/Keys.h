#pragma once
// The key map of a record: one list, written once next to the record, that drives both its
// encoding and its decoding.
//
//     struct AppVersion {
//         std::string appVersion, build, minVersion;
//         std::optional<bool> isForced;
//         bool operator==(const AppVersion&) const = default;
//     };
//     inline void describe(json::Keys<AppVersion>& k) {
//         k.required("AppVersion", &AppVersion::appVersion);
//         k.required("Build", &AppVersion::build);
//         k.required("MinimumVersionAllowed", &AppVersion::minVersion);
//         k.optional("IsForced", &AppVersion::isForced);
//     }
//
// `describe` is found by argument-dependent lookup, so it lives in the record's namespace. Keys
// are written in the order listed. Decoding ignores keys that are not listed; a required key that
// is missing or any value of the wrong type fails the whole record with a DecodingError naming
// its path. An optional member is left out when empty, and reads as empty when its key is
// missing or null. The record must be default-constructible.
//
// A Keys object is made by the coder for one encode or decode and handed to `describe`; the key
// texts must outlive that call (literals do).

#include "platform/json/CodingPath.h"
#include "platform/json/ISO8601.h"
#include "platform/json/RecordPlan.h"
#include "platform/json/Value.h"
#include "platform/text/OptionalText.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace platform::json {

// How one type becomes a Value and back. Defined in Codec.h for records (through describe), the
// built-in types and containers; specialise it for other types such as enums:
//     template <> struct platform::json::Codec<T> {
//         static Value encode(const T&, Form);
//         static T decode(const Value&, Form, CodingPath&);
//     };
template <class T>
struct Codec;

namespace detail {
template <class T>
struct RecordCoder;
class LazyObject;
// A member of a parsed text's top-level object. Strings are seen in place, as views into the
// parsed text valid for the decode call; other members are turned into a Value on request.
// Defined with the parser.
struct LazyField {
    // A scalar member that the source reads without a Value, given in `boolean` or `timestamp`.
    enum class Scalar : unsigned char { none, boolean, timestamp };

    bool found = false;
    bool isText = false;
    std::size_t index = 0;
    std::string_view text;
    Scalar scalar = Scalar::none;
    bool boolean = false;
    Date timestamp{};
};
LazyField findField(LazyObject& object, std::string_view key, std::size_t& hint);
// The member as a Value, which the caller may empty; valid until the next call.
Value* fieldValue(LazyObject& object, std::size_t index);
// Fills `out` when the member is an array of strings only; false (and `out` unspecified) else.
bool readTextList(LazyObject& object, std::size_t index, std::vector<std::string>& out);
template <class M>
M decodeMember(const Value& value, bool moving, Form form, CodingPath& path);
}  // namespace detail

// The members of an object kept in some form other than an Object (the document store's binary
// form, say), read one at a time on request: a record decoder asks for the keys it names, and the
// members it does not name are never turned into Values. See decodeFields in Codec.h.
//
// A source belongs to one decode at a time; what it hands out is valid until its next call.
class FieldSource {
public:
    using Field = detail::LazyField;

    virtual ~FieldSource() = default;

    // The member `key`: searching from `hint` onwards (wrapping round), leaving `hint` just past
    // the match, as Object::find does. A text member is also given as a view of its text.
    virtual Field find(std::string_view key, std::size_t& hint) = 0;
    // The member found at `index` as a Value, which the caller may empty.
    virtual Value* value(std::size_t index) = 0;
    // Fills `out` when the member at `index` is an array of strings only; false (and `out`
    // unspecified) else.
    virtual bool textList(std::size_t index, std::vector<std::string>& out) = 0;
    // Every member, in order.
    virtual Object object() = 0;
    // Document form only: writes the record at `record` by `plan` in one pass over the members
    // (see RecordPlan.h); false when the source cannot, or gave up part way.
    virtual bool decodePlanned(const detail::RecordPlan& /*plan*/, void* /*record*/) { return false; }
};

template <class T>
class Keys {
public:
    template <class M>
    void required(std::string_view key, M T::*member) {
        switch (mode_) {
            case Mode::count: ++count_; break;
            case Mode::encode: append(key, source_->*member); break;
            case Mode::decode: read<M>(key, target_->*member, true); break;
            case Mode::plan: plan<M>(key, &(target_->*member), false); break;
        }
    }

    template <class M>
    void optional(std::string_view key, std::optional<M> T::*member) {
        switch (mode_) {
            case Mode::count: ++count_; break;
            case Mode::encode:
                if (const std::optional<M>& held = source_->*member)
                    append(key, *held);
                break;
            case Mode::decode: read<M>(key, target_->*member, false); break;
            case Mode::plan: plan<M>(key, &(target_->*member), true); break;
        }
    }

    // An optional text held compactly: coded as an optional std::string is.
    void optional(std::string_view key, platform::text::OptionalText T::*member) {
        switch (mode_) {
            case Mode::count: ++count_; break;
            case Mode::encode:
                if (const platform::text::OptionalText& held = source_->*member)
                    append(key, std::string(*held));
                break;
            case Mode::decode: read<std::string>(key, target_->*member, false); break;
            case Mode::plan: plan<platform::text::OptionalText>(key, &(target_->*member), true); break;
        }
    }

private:
    friend struct detail::RecordCoder<T>;

    enum class Mode { count, encode, decode, plan };

    Keys(Mode mode, Form form) : mode_(mode), form_(form) {}

    // Notes where `member` (of the record at target_) lies and how it is held.
    template <class M>
    void plan(std::string_view key, const void* member, bool optional) {
        detail::PlannedMember planned{.key = key, .kind = detail::MemberKind::text, .optional = optional, .offset = 0};
        if constexpr (std::is_same_v<M, std::string>)
            planned.kind = detail::MemberKind::text;
        else if constexpr (std::is_same_v<M, platform::text::OptionalText>) {
            planned.kind = detail::MemberKind::text;
            planned.compact = true;
        } else if constexpr (std::is_same_v<M, bool>)
            planned.kind = detail::MemberKind::flag;
        else if constexpr (std::is_same_v<M, Date>)
            planned.kind = detail::MemberKind::date;
        else if constexpr (std::is_same_v<M, std::vector<std::string>>)
            planned.kind = detail::MemberKind::textList;
        else
            plan_->direct = false;
        planned.offset = static_cast<std::size_t>(static_cast<const char*>(member) -
                                                  reinterpret_cast<const char*>(target_));
        plan_->add(planned);
        for (std::size_t i = 0; i + 1 < plan_->members.size(); ++i)
            if (plan_->members[i].key == key)
                plan_->direct = false;  // a key named twice: left to the keyed read
        if (plan_->members.size() > detail::RecordPlan::maxMembers)
            plan_->direct = false;
    }

    template <class M>
    void append(std::string_view key, const M& member) {
        try {
            detail::Builder::appendNew(*out_, std::string(key), Codec<M>::encode(member, form_));
        } catch (const EncodingError& error) {
            detail::rethrowWithin(error, key);
        }
    }

    // `member` is an M or an optional M.
    template <class M, class Member>
    void decodeInto(std::string_view key, const Value& value, Member& member) {
        try {
            member = detail::decodeMember<M>(value, moving_, form_, *path_);
        } catch (const DecodingError& error) {
            detail::rethrowWithin(error, path_->size(), key);
        }
    }

    [[noreturn]] void missing(std::string_view key) {
        CodingPath path = *path_;
        path.push_back(key);
        throw DecodingError(path, "required key not found");
    }

    // `member` is an M when `required`, else an optional M.
    template <class M, class Member>
    void read(std::string_view key, Member& member, bool required) {
        const Value* value;
        if (lazy_ || fields_) {
            const detail::LazyField field = lazy_ ? detail::findField(*lazy_, key, hint_) : fields_->find(key, hint_);
            if constexpr (std::is_same_v<M, bool>) {
                if (field.scalar == detail::LazyField::Scalar::boolean) {
                    member = field.boolean;
                    return;
                }
            } else if constexpr (std::is_same_v<M, Date>) {
                if (form_ == Form::document && field.scalar == detail::LazyField::Scalar::timestamp) {
                    member = field.timestamp;
                    return;
                }
            }
            if (field.found && field.isText) {
                // Text members straight from the parsed text, without a Value in between.
                if constexpr (std::is_same_v<M, std::string>) {
                    if constexpr (std::is_same_v<Member, M>)
                        member.assign(field.text);
                    else
                        member.emplace(field.text);
                    return;
                } else if constexpr (std::is_same_v<M, Date>) {
                    if (form_ == Form::json) {
                        if (const std::optional<Date> date = parseISO8601(field.text)) {
                            member = *date;
                            return;
                        }
                    }
                }
            }
            if constexpr (std::is_same_v<M, std::vector<std::string>>) {
                if (field.found) {
                    std::vector<std::string> list;
                    if (lazy_ ? detail::readTextList(*lazy_, field.index, list) : fields_->textList(field.index, list)) {
                        member = std::move(list);
                        return;
                    }
                }
            }
            if (!field.found)
                value = nullptr;
            else
                value = lazy_ ? detail::fieldValue(*lazy_, field.index) : fields_->value(field.index);
        } else {
            value = in_->find(key, hint_);
        }
        if (required) {
            if (!value)
                missing(key);
        } else if (!value || value->isNull()) {
            if constexpr (!std::is_same_v<Member, M>)
                member.reset();
            return;
        }
        decodeInto<M>(key, *value, member);
    }

    Mode mode_;
    Form form_;
    std::size_t count_ = 0;
    // encode
    const T* source_ = nullptr;
    Object* out_ = nullptr;
    // decode: from an object, from the members of a parsed text, or from a field source
    T* target_ = nullptr;
    const Object* in_ = nullptr;
    detail::LazyObject* lazy_ = nullptr;
    FieldSource* fields_ = nullptr;
    bool moving_ = false;  // the source is ours to empty: strings and arrays are moved, not copied
    CodingPath* path_ = nullptr;
    detail::RecordPlan* plan_ = nullptr;
    std::size_t hint_ = 0;  // records are mostly stored in key order; see Object::find
};

}  // namespace platform::json

#include "platform/json/Codec.h"
