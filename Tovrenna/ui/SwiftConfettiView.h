#pragma once
// Celebration particles: an emitter that sends coloured confetti shapes, or given images (such as
// an entry's emojis), up from below the view. Each start makes a new emission; stopping ends the
// births while particles already out live on until their lifetime ends.
//
//   auto confetti = SwiftConfettiView::create({390, 844});
//   confetti->cellBirthRate = 2;
//   confetti->startEmitting();
//
// This is the emission's model: what to emit, how fast and for how long. ConfettiViewRepresentable
// draws it. Reference type; main loop only.

#include "platform/ui/Style.h"

#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace tovrenna {

// A particle's picture: an image asset by name, or a character drawn as an image.
struct ParticleImage {
    std::string assetName;
    std::string glyph;
    bool operator==(const ParticleImage&) const = default;
};

struct EmitterCell {
    double birthRate = 0, lifetime = 0, lifetimeRange = 0;
    std::optional<platform::ui::Color> color;
    double velocity = 0, velocityRange = 0;
    double emissionLongitude = 0, emissionRange = 0;
    std::optional<double> spin, spinRange, scaleRange, scaleSpeed;
    ParticleImage contents;
    bool operator==(const EmitterCell&) const = default;
};

struct EmitterLayer {
    double x = 0, y = 0;          // the emitter's position (a line along the view's bottom)
    double width = 0, height = 1;  // the line's size
    double birthRate = 1;          // scales the cells' rates; 0 ends the births
    std::vector<EmitterCell> cells;
};

class SwiftConfettiView {
public:
    struct ConfettiType {
        enum class Kind { image, confetti, triangle, star, diamond, randomConfetti };
        Kind kind = Kind::confetti;
        ParticleImage image;  // for `image`
        bool operator==(const ConfettiType&) const = default;
    };

    static std::shared_ptr<SwiftConfettiView> create(platform::ui::Size frame);
    SwiftConfettiView(const SwiftConfettiView&) = delete;
    SwiftConfettiView& operator=(const SwiftConfettiView&) = delete;

    std::optional<std::vector<platform::ui::Color>> colors;
    std::optional<std::vector<ParticleImage>> images;  // when set, colours are not used
    std::optional<double> intensity;                    // scales every rate of the cells
    std::optional<ConfettiType> type;                   // the shape of colour cells
    std::optional<double> cellBirthRate;                // every cell's birth rate, when set

    // Five colours, intensity 0.5, confetti shapes, not emitting.
    void applyDefaultSettings();
    void startEmitting();
    void stopEmitting();
    bool isEmitting() const { return active_; }

    EmitterCell makeColorCell(const platform::ui::Color& color);
    EmitterCell makeImageCell(const ParticleImage& image) const;
    ParticleImage particleImage(const ConfettiType& type);

    static std::vector<platform::ui::Color> defaultColors();

    // The current emission, none before the first start. Earlier ones are kept as they were.
    const std::shared_ptr<EmitterLayer>& emitter() const { return emitter_; }
    const std::vector<std::shared_ptr<EmitterLayer>>& layers() const { return layers_; }
    platform::ui::Size frame() const { return frame_; }

private:
    explicit SwiftConfettiView(platform::ui::Size frame);
    double currentIntensity() const { return intensity.value_or(0.5); }

    platform::ui::Size frame_;
    std::shared_ptr<EmitterLayer> emitter_;
    std::vector<std::shared_ptr<EmitterLayer>> layers_;
    bool active_ = false;
    std::mt19937 random_;
};

}  // namespace tovrenna
