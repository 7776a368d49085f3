#pragma once
// An optional text in 16 bytes: up to 15 bytes held in place, a longer text on the heap. It reads
// as a std::optional<std::string> does (has_value, *, ->, value_or), handing out string_views, and
// converts to one where an API wants it.
//
// For records kept by the thousand: a journal entry has a dozen optional texts, most of them a
// few characters long, and std::optional<std::string> spends 40 bytes on each.
//
//     OptionalText emojis = "😊";
//     if (emojis && !emojis->empty()) show(*emojis);
//     std::string shown = emojis.value_or("");
//
// A plain value; safe to copy between threads.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

namespace platform::text {

class OptionalText {
public:
    OptionalText() noexcept = default;
    OptionalText(std::nullopt_t) noexcept {}
    OptionalText(std::string_view text) { assign(text); }
    OptionalText(const char* text) { assign(std::string_view(text)); }
    OptionalText(const std::string& text) { assign(text); }
    OptionalText(const std::optional<std::string>& text) {
        if (text) assign(*text);
    }
    OptionalText(const OptionalText& other) {
        if (other) assign(*other);
    }
    OptionalText(OptionalText&& other) noexcept { take(other); }
    ~OptionalText() { release(); }

    OptionalText& operator=(const OptionalText& other) {
        if (this == &other) return *this;
        if (other)
            assign(*other);
        else
            reset();
        return *this;
    }
    OptionalText& operator=(OptionalText&& other) noexcept {
        if (this != &other) {
            release();
            take(other);
        }
        return *this;
    }

    bool has_value() const noexcept { return tag_ != absent; }
    explicit operator bool() const noexcept { return has_value(); }

    // The text; empty when there is none (as with std::optional, check first).
    std::string_view operator*() const noexcept {
        if (tag_ == onHeap) return {heapData(), heapSize()};
        return {bytes_, tag_ == absent ? 0u : tag_};
    }
    std::string_view value() const {
        if (!has_value()) throw std::bad_optional_access();
        return **this;
    }
    std::string value_or(std::string_view fallback) const { return std::string(has_value() ? **this : fallback); }

    struct Arrow {
        std::string_view text;
        const std::string_view* operator->() const noexcept { return &text; }
    };
    Arrow operator->() const noexcept { return {**this}; }

    operator std::optional<std::string>() const {
        if (!has_value()) return std::nullopt;
        return std::string(**this);
    }

    void reset() noexcept {
        release();
        tag_ = absent;
    }
    std::string_view emplace(std::string_view text) {
        assign(text);
        return **this;
    }
    void assign(std::string_view text) {
        if (text.size() <= inlineCapacity) {
            // The text may lie in this value's own heap block: it is copied before that goes.
            char* old = tag_ == onHeap ? heapData() : nullptr;
            std::memmove(bytes_, text.data(), text.size());
            tag_ = static_cast<unsigned char>(text.size());
            delete[] old;
            return;
        }
        if (text.size() > std::numeric_limits<std::uint32_t>::max()) throw std::length_error("text too long");
        char* data = new char[text.size()];
        std::memcpy(data, text.data(), text.size());
        release();
        const auto size = static_cast<std::uint32_t>(text.size());
        std::memcpy(bytes_, &data, sizeof data);
        std::memcpy(bytes_ + sizeof data, &size, sizeof size);
        tag_ = onHeap;
    }

    friend bool operator==(const OptionalText& a, const OptionalText& b) noexcept {
        return a.has_value() == b.has_value() && *a == *b;
    }
    friend bool operator==(const OptionalText& a, std::string_view b) noexcept { return a && *a == b; }
    friend bool operator==(const OptionalText& a, const char* b) noexcept { return a && *a == b; }
    friend bool operator==(const OptionalText& a, const std::string& b) noexcept { return a && *a == b; }
    friend bool operator==(const OptionalText& a, std::nullopt_t) noexcept { return !a; }
    friend bool operator==(const OptionalText& a, const std::optional<std::string>& b) noexcept {
        return a.has_value() == b.has_value() && (!b || *a == *b);
    }

private:
    static constexpr unsigned char absent = 0xFF;
    static constexpr unsigned char onHeap = 0x80;
    static constexpr std::size_t inlineCapacity = 15;

    char* heapData() const noexcept {
        char* data;
        std::memcpy(&data, bytes_, sizeof data);
        return data;
    }
    std::uint32_t heapSize() const noexcept {
        std::uint32_t size;
        std::memcpy(&size, bytes_ + sizeof(char*), sizeof size);
        return size;
    }
    void release() noexcept {
        if (tag_ == onHeap) delete[] heapData();
    }
    void take(OptionalText& other) noexcept {
        std::memcpy(bytes_, other.bytes_, sizeof bytes_);
        tag_ = other.tag_;
        other.tag_ = absent;
    }

    // In place: the text's bytes, its length in tag_. On the heap: the block's address, then its
    // length as 32 bits.
    alignas(char*) char bytes_[inlineCapacity]{};
    unsigned char tag_ = absent;
};

static_assert(sizeof(OptionalText) == 16);

}  // namespace platform::text
