#pragma once
// Plain values that describe how a view looks: colours, fonts, alignment, edges, shapes, frames
// and shadows. All are small copyable records with ==; none knows how it is drawn.
//
// Colours name an asset of our palette (resources/colors.json) or give RGBA directly; an asset
// name the palette lacks is drawn as a visible neutral placeholder, never an error.

#include <cstdint>
#include <limits>
#include <optional>
#include <string>

namespace platform::ui {

inline constexpr double infinity = std::numeric_limits<double>::infinity();

class Color {
public:
    enum class Kind { asset, rgba };

    // A named colour of the app's palette ("Beige1", "appPurple").
    static Color asset(std::string name) { return Color(Kind::asset, std::move(name), 0, 0, 0, 1); }
    // Components in 0...1.
    static Color rgb(double r, double g, double b, double a = 1) { return Color(Kind::rgba, {}, r, g, b, a); }
    static Color clear() { return rgb(0, 0, 0, 0); }
    static Color black() { return rgb(0, 0, 0); }
    static Color white() { return rgb(1, 1, 1); }
    // The platform's secondary colour (a mid grey).
    static Color secondary() { return rgb(0.5, 0.5, 0.5); }

    // The same colour with its opacity multiplied by `factor`.
    Color opacity(double factor) const {
        Color c = *this;
        c.opacity_ *= factor;
        return c;
    }

    Kind kind() const { return kind_; }
    const std::string& assetName() const { return name_; }
    double red() const { return r_; }
    double green() const { return g_; }
    double blue() const { return b_; }
    double alpha() const { return a_; }
    // For assets the palette's own alpha is further multiplied by this.
    double opacityFactor() const { return opacity_; }

    bool operator==(const Color&) const = default;

private:
    Color(Kind k, std::string name, double r, double g, double b, double a)
        : kind_(k), name_(std::move(name)), r_(r), g_(g), b_(b), a_(a) {}
    Kind kind_;
    std::string name_;
    double r_, g_, b_, a_;
    double opacity_ = 1;
};

enum class FontWeight { ultraLight, thin, light, regular, medium, semibold, bold, heavy, black };
enum class TextStyle { none, largeTitle, title, title2, title3, headline, subheadline, body, callout, footnote, caption, caption2 };

struct Font {
    std::string family;  // empty: the system font
    double size = 17;
    FontWeight weight = FontWeight::regular;
    TextStyle style = TextStyle::none;

    // The app's own families ("Graphik", "Recoleta"); fallbacks are chosen by the renderer.
    static Font custom(std::string family, double size, FontWeight weight = FontWeight::regular) {
        return Font{std::move(family), size, weight, TextStyle::none};
    }
    static Font system(double size, FontWeight weight = FontWeight::regular) {
        return Font{{}, size, weight, TextStyle::none};
    }
    static Font headline() { return Font{{}, 17, FontWeight::semibold, TextStyle::headline}; }
    static Font body() { return Font{{}, 17, FontWeight::regular, TextStyle::body}; }
    static Font caption() { return Font{{}, 12, FontWeight::regular, TextStyle::caption}; }

    bool operator==(const Font&) const = default;
};

enum class HorizontalAlignment { leading, center, trailing };
enum class VerticalAlignment { top, center, bottom };

struct Alignment {
    HorizontalAlignment horizontal = HorizontalAlignment::center;
    VerticalAlignment vertical = VerticalAlignment::center;

    static constexpr Alignment center() { return {}; }
    static constexpr Alignment top() { return {HorizontalAlignment::center, VerticalAlignment::top}; }
    static constexpr Alignment bottom() { return {HorizontalAlignment::center, VerticalAlignment::bottom}; }
    static constexpr Alignment leading() { return {HorizontalAlignment::leading, VerticalAlignment::center}; }
    static constexpr Alignment trailing() { return {HorizontalAlignment::trailing, VerticalAlignment::center}; }
    static constexpr Alignment topLeading() { return {HorizontalAlignment::leading, VerticalAlignment::top}; }
    static constexpr Alignment topTrailing() { return {HorizontalAlignment::trailing, VerticalAlignment::top}; }
    static constexpr Alignment bottomLeading() { return {HorizontalAlignment::leading, VerticalAlignment::bottom}; }
    static constexpr Alignment bottomTrailing() { return {HorizontalAlignment::trailing, VerticalAlignment::bottom}; }

    bool operator==(const Alignment&) const = default;
};

enum class TextAlignment { leading, center, trailing };

// A set of edges, for padding and safe areas: Edges::top | Edges::leading.
struct Edges {
    unsigned bits = 0;

    static constexpr unsigned topBit = 1, leadingBit = 2, bottomBit = 4, trailingBit = 8;
    static const Edges top, leading, bottom, trailing, horizontal, vertical, all;

    constexpr bool contains(Edges e) const { return (bits & e.bits) == e.bits && e.bits != 0; }
    constexpr Edges operator|(Edges o) const { return Edges{bits | o.bits}; }
    bool operator==(const Edges&) const = default;
};
inline constexpr Edges Edges::top{Edges::topBit};
inline constexpr Edges Edges::leading{Edges::leadingBit};
inline constexpr Edges Edges::bottom{Edges::bottomBit};
inline constexpr Edges Edges::trailing{Edges::trailingBit};
inline constexpr Edges Edges::horizontal{Edges::leadingBit | Edges::trailingBit};
inline constexpr Edges Edges::vertical{Edges::topBit | Edges::bottomBit};
inline constexpr Edges Edges::all{15};

struct EdgeInsets {
    double top = 0, leading = 0, bottom = 0, trailing = 0;
    bool operator==(const EdgeInsets&) const = default;
};

struct Size {
    double width = 0, height = 0;
    bool operator==(const Size&) const = default;
};

// What a frame asks for; unset fields leave that dimension to the content. `infinity` as a
// maximum means "as large as the space offered". Designated initialisers must follow the
// declaration order: `{.width, .height, .minWidth, .maxWidth, .minHeight, .maxHeight, .alignment}`.
struct FrameSpec {
    std::optional<double> width = std::nullopt, height = std::nullopt;
    std::optional<double> minWidth = std::nullopt, maxWidth = std::nullopt;
    std::optional<double> minHeight = std::nullopt, maxHeight = std::nullopt;
    Alignment alignment = {};
    bool operator==(const FrameSpec&) const = default;
};

struct CornerRadii {
    double topLeading = 0, topTrailing = 0, bottomLeading = 0, bottomTrailing = 0;
    bool operator==(const CornerRadii&) const = default;
};

// A shape, as a view's outline (clip shapes) or as a view of its own (see Rectangle() etc.).
struct Shape {
    enum class Kind { rectangle, roundedRectangle, unevenRoundedRectangle, circle, capsule, ellipse };
    Kind kind = Kind::rectangle;
    CornerRadii radii;  // roundedRectangle: all four equal

    static Shape rectangle() { return {}; }
    static Shape roundedRectangle(double r) { return {Kind::roundedRectangle, {r, r, r, r}}; }
    static Shape unevenRoundedRectangle(CornerRadii r) { return {Kind::unevenRoundedRectangle, r}; }
    static Shape circle() { return {Kind::circle, {}}; }
    static Shape capsule() { return {Kind::capsule, {}}; }
    static Shape ellipse() { return {Kind::ellipse, {}}; }
    bool operator==(const Shape&) const = default;
};

// How a shape's outline is stroked: the line's width, how open ends and corners are drawn.
enum class LineCap { butt, round, square };
enum class LineJoin { miter, round, bevel };
struct StrokeStyle {
    double lineWidth = 1;
    LineCap lineCap = LineCap::butt;
    LineJoin lineJoin = LineJoin::miter;
    double miterLimit = 10;
    bool operator==(const StrokeStyle&) const = default;
};

struct ShadowSpec {
    Color color = Color::black().opacity(0.33);
    double radius = 0, x = 0, y = 0;
    bool operator==(const ShadowSpec&) const = default;
};

enum class ContentMode { fit, fill };
enum class Axis { vertical, horizontal };

}  // namespace platform::ui
