#include "Tovrenna/ui/ConfettiViewRepresentable.h"

#include "platform/text/Unicode.h"
#include "platform/ui/State.h"

namespace tovrenna {

namespace ui = platform::ui;

std::shared_ptr<SwiftConfettiView> ConfettiViewRepresentable::makeView() const {
    auto view = SwiftConfettiView::create({0, 0});
    if (configure) configure(*view);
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

ui::View ConfettiViewRepresentable::body() const {
    auto view = ui::stateObject<SwiftConfettiView>([this] { return makeView(); });
    std::vector<ui::View> particles;
    if (view->isEmitting() && view->emitter()) {
        for (const auto& cell : view->emitter()->cells) {
            ui::View p = cell.contents.glyph.empty() ? ui::Image(ui::Asset{cell.contents.assetName})
                                                     : ui::Text(ui::Verbatim{cell.contents.glyph});
            if (cell.color) p = p.foreground(*cell.color);
            particles.push_back(p);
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
