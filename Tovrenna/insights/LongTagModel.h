#pragma once
// One chip of a source-of card: a topic's emoji, its name (the chip's identity within a card) and
// its share of the card's topic mentions ("60%"). A plain value.

#include <string>

namespace tovrenna {

struct LongTagModel {
    std::string emoji;
    std::string title;
    std::string subtitle;

    const std::string& id() const { return title; }
    bool operator==(const LongTagModel&) const = default;
};

}  // namespace tovrenna
