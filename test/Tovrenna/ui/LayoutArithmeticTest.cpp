// The layout arithmetic screens rely on: flow-layout rows, the padding rules on phone and
// tablet, the slider's geometry and drag values, and upright copies of photos.

#include "Tovrenna/ui/AdaptivePadding.h"
#include "Tovrenna/ui/CustomSlider.h"
#include "Tovrenna/ui/FixedOrientation.h"
#include "Tovrenna/ui/FlowLayOut.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace ui = platform::ui;
using namespace tovrenna;

namespace {
using Sizes = std::vector<ui::Size>;
using Rows = std::vector<std::pair<std::size_t, std::size_t>>;

// Turns each row into a half-open pair of child indices: {0, 3} stands for children 0, 1 and 2.
// With this form the cases can state the grouping without offsets or frames.
Rows rowRanges(const FlowLayOut::FlowResult& r) {
    Rows out;
    for (const auto& row : r.rows) out.emplace_back(row.begin, row.end);
    return out;
}
}  // namespace

TEST(FlowLayOut, BreaksRowsWhereTheNextChildNoLongerFits) {
    struct Case {
        const char* name;
        Sizes sizes;
        std::optional<double> width;
        Rows rows;
        ui::Size bounds;
    };
    // The same spacing of 10 separates children within a row and the rows from each other.
    const FlowLayOut flow{.spacing = 10};
    for (const Case& c : {
             // Here 30 + 10 + 30 + 10 + 30 is 110, so an exact fit stays in one row. One point
             // more makes 111 and the third child wraps, leaving a widest row of 70 and a height
             // of 10 + 10 + 10. The oversized child yields three rows, 5 + 10 + 5 + 10 + 5 = 35
             // high, and the bounds grow to its 200. With the open proposal, 8 + 10 + 8 is more
             // than 10, so the children stack.
             Case{"widths plus gaps exactly fill the width", {{30, 10}, {30, 10}, {30, 10}}, 110, {{0, 3}}, {110, 10}},
             Case{"one point more wraps the last", {{30, 10}, {30, 10}, {31, 10}}, 110, {{0, 2}, {2, 3}}, {70, 30}},
             Case{"a child wider than the width gets its own row", {{20, 5}, {200, 5}, {20, 5}}, 100,
                  {{0, 1}, {1, 2}, {2, 3}}, {200, 35}},
             Case{"a wide first child stays first", {{150, 5}, {10, 5}}, 100, {{0, 1}, {1, 2}}, {150, 20}},
             Case{"no children", {}, 100, {}, {0, 0}},
             Case{"an open proposal uses width 10", {{8, 4}, {8, 4}}, std::nullopt, {{0, 1}, {1, 2}}, {8, 18}},
             Case{"an infinite width never wraps", {{30, 10}, {40, 12}}, std::numeric_limits<double>::infinity(),
                  {{0, 2}}, {80, 12}},
         }) {
        SCOPED_TRACE(c.name);
        auto result = flow.flow(c.width, c.sizes);
        EXPECT_EQ(rowRanges(result), c.rows);
        // The bounds are the space the rows use, not the width offered: an offer of 110 can come
        // back as 70, and one of 100 as 200.
        EXPECT_EQ(result.bounds, c.bounds);
        // The size reported for measuring must agree with the rows, or a parent would reserve the
        // wrong space.
        EXPECT_EQ(flow.sizeThatFits(c.width, c.sizes), c.bounds);
    }
}

TEST(FlowLayOut, RowsStackWithGapsAndOffsetsStartAtZero) {
    const FlowLayOut flow{.spacing = 8};
    // Three rows of heights 20, 30 and 25 (each child fills the width).
    auto result = flow.flow(100, Sizes{{100, 20}, {60, 30}, {30, 10}, {90, 25}});
    // The lines below index rows 1 and 2, so the test stops here if the count differs.
    ASSERT_EQ(result.rows.size(), 3u);
    EXPECT_EQ(result.bounds.height, 91);  // 20 + 8 + 30 + 8 + 25
    EXPECT_EQ(result.rows[1].xOffsets, (std::vector<double>{0, 68}));  // second: first width + gap
    // The row starts at 20 + 8 = 28 and is 60 + 8 + 30 = 98 wide. Its height is that of the taller
    // child, 30 and not 10.
    EXPECT_EQ(result.rows[1].frame, (FlowLayOut::Rect{0, 28, 98, 30}));
    // The third row starts below the second and its gap: 28 + 30 + 8.
    EXPECT_EQ(result.rows[2].frame.y, 66);

    // Without a spacing the preferred gap is used.
    auto preferred = FlowLayOut{}.flow(100, Sizes{{10, 10}, {10, 10}});
    EXPECT_EQ(preferred.rows[0].xOffsets[1], 10 + FlowLayOut::preferredSpacing);
}

TEST(FlowLayOut, PlacesRowsByHorizontalAndChildrenByVerticalAlignment) {
    const Sizes sizes{{40, 10}, {60, 30}};  // one row, 100 wide and 30 high
    // The origin is not zero, so a placement that forgot to add it would fail even in the leading
    // top case. The rectangle is 200 wider than the row, which leaves room for the horizontal
    // alignment to show.
    const FlowLayOut::Rect rect{5, 7, 300, 200};
    struct Case {
        const char* name;
        ui::Alignment alignment;
        FlowLayOut::Point first, second;
    };
    // Centred, the row starts at 5 + (300 - 100) / 2 = 105 and the short child drops by (30 - 10)
    // / 2 to y 17. At the trailing bottom these become 5 + 200 = 205 and 7 + 20 = 27. The tall
    // child stays at y 7 throughout: vertical alignment works inside the row and does not move the
    // row down the 200-high rectangle.
    for (const Case& c : {
             Case{"leading top", ui::Alignment::topLeading(), {5, 7}, {45, 7}},
             Case{"centre", ui::Alignment::center(), {105, 17}, {145, 7}},
             Case{"trailing bottom", ui::Alignment::bottomTrailing(), {205, 27}, {245, 7}},
         }) {
        SCOPED_TRACE(c.name);
        auto points = FlowLayOut{.alignment = c.alignment, .spacing = 0}.placeSubviews(rect, 300, sizes);
        ASSERT_EQ(points.size(), 2u);
        EXPECT_EQ(points[0], c.first);
        EXPECT_EQ(points[1], c.second);
    }
}

TEST(AdaptivePadding, TabletsUseATenthOfTheScreenAndPhonesTheGivenLength) {
    struct Case {
        const char* name;
        ui::Device device;
        double length, expected;
    };
    // The two tablet rows pass 32 and 16 and expect the same 76.8, so the length has no effect
    // there. On a phone the length comes back unchanged, zero included.
    for (const Case& c : {Case{"phone", ui::Device::phone(), 32, 32},
                          Case{"phone, zero", ui::Device::phone(), 0, 0},
                          Case{"tablet 768 wide", ui::Device{ui::Idiom::tablet, {768, 1024}, {}}, 32, 76.8},
                          Case{"tablet ignores the length", ui::Device{ui::Idiom::tablet, {768, 1024}, {}}, 16, 76.8}}) {
        SCOPED_TRACE(c.name);
        EXPECT_DOUBLE_EQ(iPadHorizontalPaddingLength(c.device, c.length), c.expected);
    }
}

TEST(AdaptivePadding, SafeAreaPaddingFollowsTheBottomInset) {
    // The third number is the bottom inset, and it makes the choice: 34 selects the first length
    // and 0 the second. The top inset of 20 in noIndicator must not count as an inset for this
    // rule.
    const ui::EdgeInsets homeIndicator{59, 0, 34, 0}, noIndicator{20, 0, 0, 0};
    // The common pair: top 0 or 20, bottom 0 or 32.
    EXPECT_EQ(safeAreaAdaptivePaddingLength(homeIndicator, 0, 20), 0);
    EXPECT_EQ(safeAreaAdaptivePaddingLength(homeIndicator, 0, 32), 0);
    EXPECT_EQ(safeAreaAdaptivePaddingLength(noIndicator, 0, 20), 20);
    EXPECT_EQ(safeAreaAdaptivePaddingLength(noIndicator, 0, 32), 32);

    // With no bottom inset the second length, 32, is applied, and it must land on the requested
    // edge while the other three stay 0.
    auto padded = safeAreaAdaptivePadding(ui::Text("x"), noIndicator, ui::Edges::bottom, 0, 32);
    auto* padding = padded.node().last<ui::mod::Padding>();
    // Guards the pointer before its insets are read.
    ASSERT_TRUE(padding);
    EXPECT_EQ(padding->insets, (ui::EdgeInsets{0, 0, 32, 0}));
}

TEST(CustomSlider, PartsFollowTheValueAcrossTheTrack) {
    struct Case {
        const char* name;
        double value;
        std::optional<double> knob;
        double knobOffset, leftWidth, rightWidth;
    };
    // A slider 200 wide and 30 high over 0...10.
    for (const Case& c : {Case{"lower end", 0, 20, 0, 10, 190},
                          Case{"upper end", 10, 20, 180, 190, 10},
                          Case{"middle", 5, 20, 90, 100, 100},
                          Case{"knob as wide as the slider is high", 0, std::nullopt, 0, 15, 185},
                          Case{"out of range draws beyond the track", 20, 20, 360, 370, -170}}) {
        SCOPED_TRACE(c.name);
        // The knob can travel the width less its own size. For value 5 that is half of 200 - 20,
        // an offset of 90, and the left bar ends under the knob's centre at 90 + 10 = 100. The
        // value is not clamped here: 20 on a range ending at 10 gives an offset of 360 and a right
        // bar of -170. Callers have to keep the value in range.
        auto parts = customSliderComponents(200, 30, c.value, {0, 10}, c.knob);
        EXPECT_DOUBLE_EQ(parts.knob.offset, c.knobOffset);
        EXPECT_DOUBLE_EQ(parts.barLeft.size.width, c.leftWidth);
        EXPECT_DOUBLE_EQ(parts.barRight.size.width, c.rightWidth);
        // The right bar begins where the left one ends, so the two widths add up to the track's
        // 200.
        EXPECT_DOUBLE_EQ(parts.barRight.offset, c.leftWidth);
        EXPECT_EQ(parts.barLeft.offset, 0);
        // Without a given knob width the height, 30, stands in for it.
        EXPECT_EQ(parts.knob.size, (ui::Size{c.knob.value_or(30), 30}));
    }
}

TEST(CustomSlider, DragsSetTheValueUnderTheKnobsCentreWithinTheRange) {
    struct Case {
        const char* name;
        double startX, translation;
        double expected;
    };
    // 200 wide, 20-point knob, range 0...90: the knob's centre travels from 10 to 190.
    for (const Case& c : {Case{"tap at the knob's centre at the start", 10, 0, 0},
                          Case{"tap in the middle", 100, 0, 45},
                          Case{"drag to the right end", 100, 90, 90},
                          Case{"past the right end", 100, 500, 90},
                          Case{"past the left end", 100, -500, 0}}) {
        SCOPED_TRACE(c.name);
        // The start and the translation are added first. A finger at 100 gives (100 - 10) / 180 *
        // 90 = 45, and one at 600 or -400 is clamped to 90 or 0.
        EXPECT_DOUBLE_EQ(customSliderValue(c.startX, c.translation, 200, 30, {0, 90}, 20), c.expected);
    }
}

TEST(CustomSlider, EqualBoundsOrNoRoomForTheKnobGiveTheStartAndTheLowerBound) {
    struct Case {
        const char* name;
        double width;
        SliderRange range;
        double value;
    };
    // These cases leave nothing to divide by. Equal bounds make the span of the range 0, and a
    // track no wider than the 20-point knob makes the travel 0 or negative.
    for (const Case& c : {Case{"equal bounds", 200, {5, 5}, 5},
                          Case{"track exactly as wide as the knob", 20, {0, 1}, 0.5},
                          Case{"track narrower than the knob", 10, {0, 1}, 0.5},
                          Case{"zero width", 0, {2, 8}, 4}}) {
        SCOPED_TRACE(c.name);
        auto parts = customSliderComponents(c.width, 20, c.value, c.range, 20);
        EXPECT_EQ(parts.knob.offset, 0);
        // Half the knob is left over even when the track is narrower than the knob or has no
        // width.
        EXPECT_EQ(parts.barLeft.size.width, 10);
        double v = customSliderValue(50, 30, c.width, 20, c.range, 20);
        // The slider's current value, such as 0.5 or 4, plays no part in this: the lower bound is
        // returned.
        EXPECT_EQ(v, c.range.lower);
        EXPECT_TRUE(std::isfinite(v));
    }
}

namespace {
// A 3 x 2 picture whose pixels are numbered row by row.
std::shared_ptr<const Bitmap> numbered(int w, int h) {
    auto b = std::make_shared<Bitmap>();
    b->width = w;
    b->height = h;
    // A pixel's value is its index, y * w + x, so after a turn each number tells where the pixel
    // came from.
    for (int i = 0; i < w * h; ++i) b->pixels.push_back(static_cast<std::uint32_t>(i));
    return b;
}
}  // namespace

TEST(FixedOrientation, BakesTheOrientationIntoAnUprightPicture) {
    // Stored picture (3 x 2):  0 1 2
    //                          3 4 5
    struct Case {
        const char* name;
        ImageOrientation orientation;
        // Size of the upright result. The four orientations with a quarter turn swap the stored 3
        // x 2 to 2 x 3.
        int width, height;
        std::vector<std::uint32_t> pixels;
    };
    // To read a row, cut the pixels into lines of the given width. For right, the result is 3 0 /
    // 4 1 / 5 2: the stored left column, read from the bottom up, becomes the top line. Left
    // mirrored gives 0 3 / 1 4 / 2 5, with rows and columns exchanged.
    for (const Case& c : {
             Case{"down: half a turn", ImageOrientation::down, 3, 2, {5, 4, 3, 2, 1, 0}},
             Case{"right: a quarter turn clockwise", ImageOrientation::right, 2, 3, {3, 0, 4, 1, 5, 2}},
             Case{"left: a quarter turn anticlockwise", ImageOrientation::left, 2, 3, {2, 5, 1, 4, 0, 3}},
             Case{"up mirrored: flipped", ImageOrientation::upMirrored, 3, 2, {2, 1, 0, 5, 4, 3}},
             Case{"down mirrored", ImageOrientation::downMirrored, 3, 2, {3, 4, 5, 0, 1, 2}},
             Case{"left mirrored", ImageOrientation::leftMirrored, 2, 3, {0, 3, 1, 4, 2, 5}},
             Case{"right mirrored", ImageOrientation::rightMirrored, 2, 3, {5, 2, 4, 1, 3, 0}},
         }) {
        SCOPED_TRACE(c.name);
        auto upright = fixedOrientation({numbered(3, 2), 1, c.orientation});
        // The turn is now in the pixels, so the flag must be reset; otherwise a viewer would turn
        // the picture a second time.
        EXPECT_EQ(upright.orientation, ImageOrientation::up);
        EXPECT_EQ(upright.scale, 1);
        ASSERT_TRUE(upright.picture);
        EXPECT_EQ(*upright.picture, (Bitmap{c.width, c.height, c.pixels}));
    }
}

TEST(FixedOrientation, KeepsThePointSizeAtScaleOneAndReturnsWhatItCannotRedraw) {
    // A 2x image of 100 x 50 points becomes a 100 x 50-pixel image.
    auto twoX = fixedOrientation({numbered(200, 100), 2, ImageOrientation::down});
    ASSERT_TRUE(twoX.picture);
    EXPECT_EQ(twoX.picture->width, 100);
    EXPECT_EQ(twoX.picture->height, 50);
    EXPECT_EQ(twoX.pointWidth(), 100);

    // A portrait photo stored landscape and flagged right comes back portrait.
    auto portrait = fixedOrientation({numbered(40, 30), 1, ImageOrientation::right});
    EXPECT_EQ(portrait.picture->width, 30);
    EXPECT_EQ(portrait.picture->height, 40);

    OrientedImage up{numbered(3, 2), 1, ImageOrientation::up};
    EXPECT_EQ(fixedOrientation(up).picture, up.picture);  // the very same picture

    // A 4 x 4 picture needs 16 pixels and this one holds 2.
    auto malformed = std::make_shared<Bitmap>(Bitmap{4, 4, {1, 2}});
    // The inputs that come back untouched are a null picture, a wrong pixel count, a scale of 0,
    // and one pixel at scale 4, which is a quarter of a point on each side.
    for (const OrientedImage& image : {OrientedImage{nullptr, 1, ImageOrientation::right},
                                       OrientedImage{malformed, 1, ImageOrientation::down},
                                       OrientedImage{numbered(3, 2), 0, ImageOrientation::down},
                                       OrientedImage{numbered(1, 1), 4, ImageOrientation::left}}) {
        auto same = fixedOrientation(image);
        // Compares pointers, so null matches null and a copy would not pass.
        EXPECT_EQ(same.picture, image.picture);
        // The orientation is kept as well, so a caller cannot take it for granted that the result
        // is marked up.
        EXPECT_EQ(same.orientation, image.orientation);
    }
}
