/*
 * Decodes a PNG file into one packed RGB buffer with libpng's simplified API, then answers
 * questions about its pixels from that buffer. The success flag is set last, so an object that
 * failed to decode keeps a zero size and no pixels.
 */
#include "tests/support/png_pixels.h"

#include <png.h>

#include <cstring>
#include <set>

#include "tests/support/file_bytes.h"

png_pixels png_pixels::read(const std::string& path)
{
    png_pixels p;
    const std::vector<unsigned char> file = read_file_bytes(path);
    png_image image;
    std::memset(&image, 0, sizeof image);
    // libpng requires a zeroed structure with the version set before the first call.
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, file.data(), file.size())) {
        p.problem_ = image.message;
        return p;
    }
    // The simplified reader would convert anything; only what `plot` writes is wanted.
    if (image.format != PNG_FORMAT_RGB) {
        // Stopping between the begin and finish calls leaves libpng's read state allocated, so it
        // is released here.
        png_image_free(&image);
        p.problem_ = "only 8-bit RGB is decoded here";
        return p;
    }
    p.rgb_.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, p.rgb_.data(), 0, nullptr)) {
        p.problem_ = image.message;
        // Drops whatever was decoded before the failure.
        p.rgb_.clear();
        return p;
    }
    p.width_ = image.width;
    p.height_ = image.height;
    p.ok_ = true;
    return p;
}

std::array<unsigned char, 3> png_pixels::at(unsigned x, unsigned y) const
{
    // Rows are packed without padding: in an image 4 wide, pixel (1, 2) starts at (2 * 4 + 1) * 3
    // = 27. Only the end of the buffer is checked, so x must be below the width.
    const std::size_t i = (static_cast<std::size_t>(y) * width_ + x) * 3;
    return {rgb_.at(i), rgb_.at(i + 1), rgb_.at(i + 2)};
}

std::size_t png_pixels::distinct_colours() const
{
    std::set<std::array<unsigned char, 3>> seen;
    for (std::size_t i = 0; i + 2 < rgb_.size(); i += 3) seen.insert({rgb_[i], rgb_[i + 1], rgb_[i + 2]});
    return seen.size();
}

png_pixels::yellow_band png_pixels::yellow(unsigned x0, unsigned x1) const
{
    std::size_t count = 0;
    double rows = 0;
    for (unsigned y = 0; y < height_; ++y)
        for (unsigned x = x0; x < x1 && x < width_; ++x) {
            const auto c = at(x, y);
            // Strong red and green with weak blue: (253, 231, 37) counts, while white fails on
            // blue.
            if (c[0] > 180 && c[1] > 180 && c[2] < 120) {
                ++count;
                rows += y;
            }
        }
    // Hits in rows 10, 11 and 12 give a mean of 11; the test on count avoids dividing by zero.
    return {count, count ? rows / static_cast<double>(count) : -1};
}
