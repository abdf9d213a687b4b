#pragma once

#include <array>
#include <string>
#include <vector>

// An 8-bit RGB PNG decoded through libpng, for the tests of `plot`. `ok` is false for
// anything else (another colour type or depth, a damaged file), with `problem`.
class png_pixels {
public:
    static png_pixels read(const std::string& path);

    bool ok() const { return ok_; }
    const std::string& problem() const { return problem_; }
    unsigned width() const { return width_; }
    unsigned height() const { return height_; }
    std::array<unsigned char, 3> at(unsigned x, unsigned y) const;
    std::size_t distinct_colours() const;

    // The yellow pixels (the top of the viridis map) in the columns x0 to x1 - 1.
    struct yellow_band {
        std::size_t count;
        double mean_row;  // -1 when there are none
    };
    yellow_band yellow(unsigned x0, unsigned x1) const;

private:
    bool ok_ = false;
    std::string problem_;
    unsigned width_ = 0;
    unsigned height_ = 0;
    std::vector<unsigned char> rgb_;
};
