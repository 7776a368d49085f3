/*
 * Builds an emitter layer from the current settings at each start and keeps it both as the current
 * emission and in the list of layers. A layer is a snapshot: its cells are computed in
 * startEmitting, so changing colours, images or intensity afterwards affects only the next start.
 * Stopping acts on the current layer alone.
 */
#include "Tovrenna/ui/SwiftConfettiView.h"

#include "Tovrenna/ui/ImageResource.h"

#include <numbers>

namespace tovrenna {

namespace ui = platform::ui;

std::shared_ptr<SwiftConfettiView> SwiftConfettiView::create(ui::Size frame) {
    return std::shared_ptr<SwiftConfettiView>(new SwiftConfettiView(frame));
}

// Seeds the generator used for random shapes, then fills in the settings, so a new object can
// start without further set-up.
SwiftConfettiView::SwiftConfettiView(ui::Size frame) : frame_(frame), random_(std::random_device{}()) {
    applyDefaultSettings();
}

std::vector<ui::Color> SwiftConfettiView::defaultColors() {
    return {ui::Color::rgb(0.95, 0.4, 0.27), ui::Color::rgb(1, 0.78, 0.36), ui::Color::rgb(0.48, 0.78, 0.64),
            ui::Color::rgb(0.3, 0.76, 0.85), ui::Color::rgb(0.58, 0.39, 0.55)};
}

void SwiftConfettiView::applyDefaultSettings() {
    colors = defaultColors();
    intensity = 0.5;
    type = ConfettiType{ConfettiType::Kind::confetti, {}};
    active_ = false;
}

// For a 390 by 844 frame the line is centred at x 195, 50 points below the bottom edge at y 894,
// and 390 wide.
void SwiftConfettiView::startEmitting() {
    auto layer = std::make_shared<EmitterLayer>();
    layer->x = frame_.width / 2;
    layer->y = frame_.height + 50;
    layer->width = frame_.width;
    layer->height = 1;
    // Tests whether a list is set, not whether it has entries: an empty image list gives a layer
    // without cells, and the colours are still passed over.
    if (images) {
        for (const auto& image : *images) layer->cells.push_back(makeImageCell(image));
    } else if (colors) {
        for (const auto& color : *colors) layer->cells.push_back(makeColorCell(color));
    }
    // Copied before the move on the next line, which leaves layer null.
    emitter_ = layer;
    layers_.push_back(std::move(layer));
    active_ = true;
}

void SwiftConfettiView::stopEmitting() {
    // Does nothing before the first start. The layer is shared with layers_, so the zero shows
    // there too; the cells keep their own rates.
    if (emitter_) emitter_->birthRate = 0;
    active_ = false;
}

// At intensity 0.5 the birth rate is 3, the lifetime 7 and the velocity 175. A set cellBirthRate
// replaces the first and is not scaled by intensity.
EmitterCell SwiftConfettiView::makeColorCell(const ui::Color& color) {
    const double i = currentIntensity();
    EmitterCell cell;
    cell.birthRate = cellBirthRate.value_or(6 * i);
    cell.lifetime = 14 * i;
    cell.color = color;
    cell.velocity = 350 * i;
    cell.velocityRange = 80 * i;
    cell.emissionLongitude = std::numbers::pi;
    cell.emissionRange = std::numbers::pi;
    cell.spin = 3.5 * i;
    cell.spinRange = 4 * i;
    cell.scaleRange = i;
    cell.scaleSpeed = -0.1 * i;
    // A random shape is drawn once per cell, so one colour keeps one shape for the whole emission.
    cell.contents = particleImage(type.value_or(ConfettiType{}));
    return cell;
}

// Leaves colour, spin and scale unset, and is slower than a colour cell: velocity 125 at intensity
// 0.5.
EmitterCell SwiftConfettiView::makeImageCell(const ParticleImage& image) const {
    const double i = currentIntensity();
    EmitterCell cell;
    cell.birthRate = cellBirthRate.value_or(6 * i);
    cell.lifetime = 14 * i;
    cell.velocity = 250 * i;
    cell.velocityRange = 120 * i;
    cell.emissionLongitude = std::numbers::pi;
    cell.emissionRange = std::numbers::pi;
    cell.contents = image;
    return cell;
}

ParticleImage SwiftConfettiView::particleImage(const ConfettiType& t) {
    using Kind = ConfettiType::Kind;
    switch (t.kind) {
    case Kind::image: return t.image;
    case Kind::confetti: return {imageNames::confetti, {}};
    case Kind::triangle: return {imageNames::triangle, {}};
    case Kind::star: return {imageNames::star, {}};
    case Kind::diamond: return {imageNames::diamond, {}};
    case Kind::randomConfetti: {
        static constexpr const char* shapes[] = {imageNames::confetti, imageNames::triangle, imageNames::star,
                                                 imageNames::diamond};
        // Both bounds are included, matching the four shapes; a fifth shape needs the upper bound
        // raised to 4.
        std::uniform_int_distribution<int> pick(0, 3);
        return {shapes[pick(random_)], {}};
    }
    }
    return {imageNames::confetti, {}};
}

}  // namespace tovrenna
