/*
 * Redraws a picture so that its orientation flag can be dropped. The output takes the image's size
 * in points, and each output pixel is traced to the full-resolution upright picture and from there
 * to a stored pixel. Sampling picks one source pixel without averaging. An image returned
 * unchanged shares its bitmap with the caller's.
 */
#include "Tovrenna/ui/FixedOrientation.h"

#include <cmath>
#include <limits>

namespace tovrenna {

namespace {
// These are the orientations that swap width and height; the list must match the cases of
// `sourceIndex` in which `sx` comes from `y`.
bool isQuarterTurn(ImageOrientation o) {
    return o == ImageOrientation::left || o == ImageOrientation::right || o == ImageOrientation::leftMirrored ||
           o == ImageOrientation::rightMirrored;
}

// The exact size match is what keeps each index from `sourceIndex` inside `pixels`.
bool isWellFormed(const Bitmap& b) {
    return b.width > 0 && b.height > 0 &&
           b.pixels.size() == static_cast<std::size_t>(b.width) * static_cast<std::size_t>(b.height);
}

// The stored pixel shown at (x, y) of the upright picture.
std::size_t sourceIndex(const Bitmap& b, ImageOrientation o, int x, int y) {
    const int w = b.width, h = b.height;
    int sx = x, sy = y;
    switch (o) {
    case ImageOrientation::up: break;
    case ImageOrientation::upMirrored: sx = w - 1 - x; break;
    case ImageOrientation::down: sx = w - 1 - x; sy = h - 1 - y; break;
    case ImageOrientation::downMirrored: sy = h - 1 - y; break;
    // With a stored picture of w = 3 and h = 2, the upright one is 2 × 3: upright (0, 0) reads
    // stored (0, 1), index 3, and upright (1, 2) reads stored (2, 0), index 2.
    case ImageOrientation::right: sx = y; sy = h - 1 - x; break;  // stored turned a quarter clockwise
    case ImageOrientation::left: sx = w - 1 - y; sy = x; break;   // stored turned a quarter anticlockwise
    case ImageOrientation::leftMirrored: sx = y; sy = x; break;
    case ImageOrientation::rightMirrored: sx = w - 1 - y; sy = h - 1 - x; break;
    }
    return static_cast<std::size_t>(sy) * static_cast<std::size_t>(w) + static_cast<std::size_t>(sx);
}
}  // namespace

double OrientedImage::pointWidth() const {
    // Written as `!(scale > 0)` so that a NaN scale also gives 0.
    if (!picture || !(scale > 0)) return 0;
    return (isQuarterTurn(orientation) ? picture->height : picture->width) / scale;
}

double OrientedImage::pointHeight() const {
    if (!picture || !(scale > 0)) return 0;
    return (isQuarterTurn(orientation) ? picture->width : picture->height) / scale;
}

OrientedImage fixedOrientation(const OrientedImage& image) {
    if (image.orientation == ImageOrientation::up) return image;
    if (!image.picture || !isWellFormed(*image.picture)) return image;

    const double pw = std::floor(image.pointWidth()), ph = std::floor(image.pointHeight());
    constexpr double limit = std::numeric_limits<int>::max() / 4;
    // The negated form rejects NaN as well. As both sides are at least 1, the limit on their
    // product also bounds each side, so the casts to int below cannot overflow.
    if (!(pw >= 1 && ph >= 1 && pw * ph <= limit)) return image;

    const Bitmap& source = *image.picture;
    const int outWidth = static_cast<int>(pw), outHeight = static_cast<int>(ph);
    // The upright picture at full resolution, before it is resampled to the point size.
    const int uprightWidth = isQuarterTurn(image.orientation) ? source.height : source.width;
    const int uprightHeight = isQuarterTurn(image.orientation) ? source.width : source.height;

    auto out = std::make_shared<Bitmap>();
    out->width = outWidth;
    out->height = outHeight;
    out->pixels.resize(static_cast<std::size_t>(outWidth) * static_cast<std::size_t>(outHeight));
    for (int y = 0; y < outHeight; ++y) {
        // The product is formed in long long because it can exceed int. With 4 upright rows and 2
        // output rows, rows 0 and 1 read upright rows 0 and 2.
        const int uy = static_cast<int>(static_cast<long long>(y) * uprightHeight / outHeight);
        for (int x = 0; x < outWidth; ++x) {
            const int ux = static_cast<int>(static_cast<long long>(x) * uprightWidth / outWidth);
            out->pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(outWidth) + static_cast<std::size_t>(x)] =
                source.pixels[sourceIndex(source, image.orientation, ux, uy)];
        }
    }
    return OrientedImage{std::move(out), 1, ImageOrientation::up};
}

}  // namespace tovrenna
