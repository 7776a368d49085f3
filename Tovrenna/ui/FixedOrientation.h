#pragma once
// An upright copy of a picked photo: the image's orientation flag is baked into its pixels, so
// the result shows the same picture with the up orientation, at scale 1 and the image's size in
// points. Mirrored orientations are flipped back as well, so every result is a true upright copy.
//
//   OrientedImage photo{.picture = decoded, .scale = 2, .orientation = ImageOrientation::right};
//   OrientedImage upright = fixedOrientation(photo);
//
// Plain values; any thread.

#include <cstdint>
#include <memory>
#include <vector>

namespace tovrenna {

// How the stored picture must be turned to be seen upright (the camera's flag).
enum class ImageOrientation { up, down, left, right, upMirrored, downMirrored, leftMirrored, rightMirrored };

struct Bitmap {
    int width = 0, height = 0;
    std::vector<std::uint32_t> pixels;  // RGBA, row by row from the top, width × height entries
    bool operator==(const Bitmap&) const = default;
};

struct OrientedImage {
    std::shared_ptr<const Bitmap> picture;  // none for an image without pixels
    double scale = 1;
    ImageOrientation orientation = ImageOrientation::up;

    // The size in points, as the image is seen (turned by its orientation).
    double pointWidth() const;
    double pointHeight() const;
};

// The image itself when it is already up or cannot be redrawn (no pixels, a malformed picture or
// an empty size); otherwise a new upright image at scale 1.
OrientedImage fixedOrientation(const OrientedImage& image);

}  // namespace tovrenna
