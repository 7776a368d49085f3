/*
 * Shows confetti as a stack of ordinary views laid out from the state of a `SwiftConfettiView`.
 * `makeView` builds and configures that object, `update` restarts or stops its emission, and
 * `body` reads its cells to place the particles. Place, size and delay come from a hash rather
 * than a random generator, so evaluating the body again does not make particles jump.
 */
#include "Tovrenna/ui/ConfettiViewRepresentable.h"

#include "platform/text/Unicode.h"
#include "platform/ui/Environment.h"
#include "platform/ui/State.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace tovrenna {

namespace ui = platform::ui;

std::shared_ptr<SwiftConfettiView> ConfettiViewRepresentable::makeView() const {
    auto view = SwiftConfettiView::create({0, 0});
    if (configure) configure(*view);
    // Runs after `configure`, so for `normal` any colours or view type set there are replaced,
    // while a setting such as `cellBirthRate` stays.
    if (type.kind == ConfettiType::Kind::normal) {
        view->colors = SwiftConfettiView::defaultColors();
        view->type = SwiftConfettiView::ConfettiType{SwiftConfettiView::ConfettiType::Kind::randomConfetti, {}};
    }
    return view;
}

void ConfettiViewRepresentable::update(SwiftConfettiView& view, const ConfettiType& type) {
    view.stopEmitting();
    switch (type.kind) {
    case ConfettiType::Kind::normal: view.startEmitting(); break;
    case ConfettiType::Kind::stop: break;
    case ConfettiType::Kind::emoji: {
        std::vector<ParticleImage> particles;
        // Splitting by grapheme keeps an emoji made of several code points as one particle. A
        // shorter text gives fewer than three, and an empty one leaves `images` empty.
        for (auto& g : platform::text::graphemes(type.emojis)) {
            if (particles.size() == 3) break;
            particles.push_back({{}, std::move(g)});
        }
        view.images = std::move(particles);
        view.startEmitting();
        break;
    }
    }
}

namespace {

// A fraction in [0, 1) that depends only on its inputs, so a particle keeps its place, turn and
// size from one drawing to the next.
double spread(std::uint32_t cell, std::uint32_t particle, std::uint32_t what) {
    // Unsigned products wrap on overflow, which is well defined. `what` gives one particle several
    // separate values: `body` uses 0 for size, 1 for turn, 2 and 3 for position and 4 for delay.
    std::uint32_t h = cell * 0x9E3779B1u ^ (particle + 1) * 0x85EBCA77u ^ (what + 1) * 0xC2B2AE3Du;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    // Keeps the low 20 bits, so the largest result is 1048575 / 1048576, just under 1.
    return (h & 0xFFFFFu) / double(0x100000);
}

}  // namespace

ui::View ConfettiViewRepresentable::body() const {
    auto view = ui::stateObject<SwiftConfettiView>([this] { return makeView(); });
    const ui::Size screen = ui::device().screen;
    std::vector<ui::View> particles;
    if (view->isEmitting() && view->emitter()) {
        const auto& cells = view->emitter()->cells;
        for (std::uint32_t c = 0; c < cells.size(); ++c) {
            const EmitterCell& cell = cells[c];
            // The particles out at once: more for a faster emitter, never so many the page drags.
            const auto count = static_cast<std::uint32_t>(std::clamp(std::lround(cell.birthRate * 1.5), 3L, 18L));
            // A birth rate of 3 gives 4.5, rounded to 5 particles for the cell; 1 gives 2, raised
            // to 3; 20 gives 30, cut to 18.
            for (std::uint32_t k = 0; k < count; ++k) {
                // With a scale range of 0.5, sizes run from 9 to just under 15 points. A glyph is
                // drawn as text and does not use this size.
                const double size = 12 * (1 + cell.scaleRange.value_or(0) * (spread(c, k, 0) - 0.5));
                ui::View p = cell.contents.glyph.empty()
                                 ? ui::Image(ui::Asset{cell.contents.assetName}).resizable().frame(size, size)
                                 : ui::Text(ui::Verbatim{cell.contents.glyph});
                if (cell.color) p = p.foreground(*cell.color);
                // Spread from the emitter's point down and to both sides, within the screen so
                // nothing scrolls; each comes in a moment after the one before.
                particles.push_back(p.rotationEffect(360 * spread(c, k, 1))
                                        .offset(screen.width * 0.9 * (spread(c, k, 2) - 0.5), screen.height * 0.48 * spread(c, k, 3))
                                        .transition(ui::Transition::opacity)
                                        .animation(ui::Animation::easeOut(0.6).delayed(1.2 * spread(c, k, 4))));
            }
        }
    }
    return ui::ZStack(std::move(particles))
        .accessibilityIdentifier("confetti")
        .onAppear([view, type = type] { update(*view, type); })
        .onChange(type, [view, type = type] { update(*view, type); });
}

ui::View ConfettiView::body() const {
    return ConfettiViewRepresentable{[rate = cellBirthRate](SwiftConfettiView& v) { v.cellBirthRate = rate; },
                                     ConfettiType::normal()};
}

}  // namespace tovrenna
