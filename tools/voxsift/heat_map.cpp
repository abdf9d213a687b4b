/*
 * Paints a table of feature rows as a PNG heat map, held in memory until it is saved.
 * picture_layout first derives the sizes from the table and title, then the draw functions paint
 * onto one RGB canvas that clips what falls outside it. Colours are scaled by the lowest and
 * highest single value, and text comes from a built-in bitmap font. The finished canvas goes to
 * save_png, where write_png encodes it through libpng; a failed encoding is abandoned, and commit
 * decides the result otherwise.
 */
#include "tools/voxsift/heat_map.h"

#include <png.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "analysis/kit/output_file.h"

namespace {

struct rgb {
    unsigned char r, g, b;
};

const rgb INK = {40, 40, 40};
const rgb GRID = {150, 150, 150};

// Viridis, as a polynomial fit of the published table (within about 1% everywhere).
rgb viridis(double t)
{
    t = std::clamp(t, 0.0, 1.0);
    static const double c[7][3] = {
        {0.2777273272234177, 0.005407344544966578, 0.3340998053353061},
        {0.1050930431085774, 1.404613529898575, 1.384590162594685},
        {-0.3308618287255563, 0.214847559468213, 0.09509516302823659},
        {-4.634230498983486, -5.799100973351585, -19.33244095627987},
        {6.228269936347081, 14.17993336680509, 56.69055260068105},
        {4.776384997670288, -13.74514537774601, -65.35303263337234},
        {-5.435455855934631, 4.645852612178535, 26.3124352495832},
    };
    double v[3];
    // Horner's scheme from the highest power down, one polynomial per channel. The sum is cut to
    // 0..1 because a fit can overshoot, and the added 0.5 makes the cast round: at t = 0 red is
    // 0.2777 * 255 + 0.5 = 71.3, stored as 71.
    for (int k = 0; k < 3; ++k) {
        double s = c[6][k];
        for (int i = 5; i >= 0; --i) s = s * t + c[i][k];
        v[k] = std::clamp(s, 0.0, 1.0) * 255.0 + 0.5;
    }
    return {static_cast<unsigned char>(v[0]), static_cast<unsigned char>(v[1]), static_cast<unsigned char>(v[2])};
}

// A 5x7 pixel font for the labels, with two more rows for the tails of g, j, p, q and y:
// each row is five bits, the leftmost the highest.
struct glyph {
    char c;
    unsigned char rows[9];
};
const glyph FONT[] = {
    {'0', {14, 17, 19, 21, 25, 17, 14}}, {'1', {4, 12, 4, 4, 4, 4, 14}},     {'2', {14, 17, 1, 2, 4, 8, 31}},
    {'3', {31, 2, 4, 2, 1, 17, 14}},     {'4', {2, 6, 10, 18, 31, 2, 2}},    {'5', {31, 16, 30, 1, 1, 17, 14}},
    {'6', {6, 8, 16, 30, 17, 17, 14}},   {'7', {31, 1, 2, 4, 8, 8, 8}},      {'8', {14, 17, 17, 14, 17, 17, 14}},
    {'9', {14, 17, 17, 15, 1, 2, 12}},   {'a', {0, 0, 14, 1, 15, 17, 15}},   {'b', {16, 16, 22, 25, 17, 17, 30}},
    {'c', {0, 0, 14, 16, 16, 17, 14}},   {'d', {1, 1, 13, 19, 17, 17, 15}},  {'e', {0, 0, 14, 17, 31, 16, 14}},
    {'f', {6, 9, 8, 28, 8, 8, 8}},       {'g', {0, 0, 15, 17, 17, 17, 15, 1, 14}},  {'h', {16, 16, 22, 25, 17, 17, 17}},
    {'i', {4, 0, 12, 4, 4, 4, 14}},      {'j', {2, 0, 6, 2, 2, 2, 2, 18, 12}},     {'k', {16, 16, 18, 20, 24, 20, 18}},
    {'l', {12, 4, 4, 4, 4, 4, 14}},      {'m', {0, 0, 26, 21, 21, 17, 17}},  {'n', {0, 0, 22, 25, 17, 17, 17}},
    {'o', {0, 0, 14, 17, 17, 17, 14}},   {'p', {0, 0, 30, 17, 17, 17, 30, 16, 16}},  {'q', {0, 0, 15, 17, 17, 17, 15, 1, 1}},
    {'r', {0, 0, 22, 25, 16, 16, 16}},   {'s', {0, 0, 14, 16, 14, 1, 30}},   {'t', {8, 8, 28, 8, 8, 9, 6}},
    {'u', {0, 0, 17, 17, 17, 19, 13}},   {'v', {0, 0, 17, 17, 17, 10, 4}},   {'w', {0, 0, 17, 17, 21, 21, 10}},
    {'x', {0, 0, 17, 10, 4, 10, 17}},    {'y', {0, 0, 17, 17, 17, 17, 15, 1, 14}},   {'z', {0, 0, 31, 2, 4, 8, 31}},
    {'.', {0, 0, 0, 0, 0, 12, 12}},      {'-', {0, 0, 0, 31, 0, 0, 0}},      {'_', {0, 0, 0, 0, 0, 0, 31}},
    {'(', {2, 4, 8, 8, 8, 4, 2}},        {')', {8, 4, 2, 2, 2, 4, 8}},       {':', {0, 12, 12, 0, 12, 12, 0}},
    {'/', {0, 1, 2, 4, 8, 16, 0}},       {'?', {14, 17, 1, 2, 4, 0, 4}},     {'+', {0, 4, 4, 31, 4, 4, 0}},
    {',', {0, 0, 0, 0, 12, 4, 8}},       {' ', {0, 0, 0, 0, 0, 0, 0}},
};
constexpr int SCALE = 2;                  // font pixels per glyph pixel
constexpr int CHAR_W = 6 * SCALE;         // advance, with a one-pixel gap
// Leaves out the two tail rows, which reach 2 * SCALE = 4 pixels further down.
constexpr int CHAR_H = 7 * SCALE;

const glyph& glyph_of(char c)
{
    // The table has lower case only, so capitals are drawn as small letters. The cast to unsigned
    // char is needed because tolower is undefined for most negative values.
    const char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const glyph& g : FONT)
        if (g.c == lower) return g;
    // Unknown characters show as '?'. Text is drawn byte by byte, so a two-byte UTF-8 letter takes
    // two of them.
    for (const glyph& g : FONT)
        if (g.c == '?') return g;
    return FONT[0];
}

class canvas {
public:
    // Starts white, with three bytes per pixel and no padding between rows, the layout write_png
    // steps through.
    canvas(int width, int height) : w(width), h(height), pixels(static_cast<std::size_t>(width) * height * 3, 255) {}

    void set(int x, int y, rgb c)
    {
        // Pixels outside the picture are dropped here, so fill and text do no clipping of their
        // own.
        if (x < 0 || y < 0 || x >= w || y >= h) return;
        unsigned char* p = &pixels[(static_cast<std::size_t>(y) * w + x) * 3];
        p[0] = c.r;
        p[1] = c.g;
        p[2] = c.b;
    }

    void fill(int x0, int y0, int x1, int y1, rgb c)  // [x0, x1) x [y0, y1)
    {
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) set(x, y, c);
    }

    // The gap after the last character is not counted: three characters take 3 * 12 - 2 = 34
    // pixels.
    static int text_width(const std::string& s) { return static_cast<int>(s.size()) * CHAR_W - SCALE; }

    // (x, y) is the top-left corner of the first glyph.
    void text(int x, int y, const std::string& s, rgb c)
    {
        for (char ch : s) {
            const glyph& g = glyph_of(ch);
            // Bit 16 is column 0, so a row value of 17 lights columns 0 and 4, each as a block of
            // SCALE by SCALE pixels.
            for (int row = 0; row < 9; ++row)
                for (int col = 0; col < 5; ++col)
                    if (g.rows[row] & (16 >> col)) fill(x + col * SCALE, y + row * SCALE, x + (col + 1) * SCALE,
                                                        y + (row + 1) * SCALE, c);
            x += CHAR_W;
        }
    }

    const int w, h;
    std::vector<unsigned char> pixels;
};

std::string number(double v, int decimals)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", decimals, v);
    // A small negative value can round to zero and keep its sign: -0.04 with one decimal prints as
    // "-0.0" and is returned as "0.0".
    return std::strcmp(text, "-0") == 0 || std::strcmp(text, "-0.0") == 0 ? text + 1 : text;
}

// libpng's writes go through the output, which keeps the reason of a failed one.
void write_to_output(png_structp png, png_bytep data, png_size_t length)
{
    // png_error does not return: it jumps to the setjmp in write_png, which frees the structures
    // and reports false.
    if (!static_cast<output_file*>(png_get_io_ptr(png))->write(data, length)) png_error(png, "write failed");
}

// Does nothing, but has to be passed: given a null flush callback, libpng uses its own, which
// takes the io pointer for a FILE*.
void flush_output(png_structp) {}

// No C++ object lives across the setjmp, so the longjmp of a libpng error skips nothing.
bool write_png(output_file& file, const unsigned char* pixels, int width, int height)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (png == nullptr) return false;
    png_infop info = png_create_info_struct(png);
    // A libpng error comes back here with setjmp nonzero. png and info are set before the setjmp
    // and not changed between it and the error, so both are still valid for the cleanup.
    if (info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, &file, write_to_output, flush_output);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y) png_write_row(png, pixels + static_cast<std::size_t>(y) * width * 3);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

// Where the parts of the picture go: the map, its cells, the margins and the colour bar.
struct picture_layout {
    int frames, features;
    int map_w, map_h;
    int left = 80, top = 56, bottom = 60, bar_gap = 24, bar_w = 22, bar_labels = 100;
    int width, height;

    // Neither frames nor features may be zero, as both are divisors; write_heat_map_png turns such
    // tables away first. For 100 frames of 40 filters a cell is 9 by 9 pixels, the map 900 by 360
    // and the picture 80 + 900 + 24 + 22 + 100 = 1126 wide, unless the title needs more.
    picture_layout(const feature_table& table, const std::string& title)
    {
        // Wide enough to read, never wider than 2000 pixels: long audio shares columns.
        frames = static_cast<int>(std::min<std::size_t>(table.frames, 1u << 30));
        // A few frames or filters still get a map big enough for its labels: cells grow instead.
        const int cell_w = std::clamp(900 / frames, 1, 16);
        map_w = std::clamp(frames * cell_w, 480, 2000);
        features = static_cast<int>(table.features);
        const int cell_h = std::clamp(360 / features, 1, 16);
        map_h = std::clamp(features * cell_h, 200, 1200);
        width = std::max(left + map_w + bar_gap + bar_w + bar_labels, canvas::text_width(title) + 24);
        height = top + map_h + bottom;
    }
};

// Each pixel column averages the frames it covers; each row is one filter, 0 at the bottom.
void draw_cells(canvas& img, const picture_layout& at, const feature_table& table, double low, double span)
{
    for (int x = 0; x < at.map_w; ++x) {
        // Column x covers the frames [first, last). With 5000 frames on 2000 columns, column 0
        // averages frames 0 and 1, column 1 frames 2 to 4. With 10 frames on 480 columns the
        // bounds can be equal; the max then keeps one frame, so the divisor below is never zero.
        const std::size_t first = static_cast<std::size_t>(x) * table.frames / at.map_w;
        const std::size_t last = std::max(first + 1, static_cast<std::size_t>(x + 1) * table.frames / at.map_w);
        for (int y = 0; y < at.map_h; ++y) {
            const int filter = (at.map_h - 1 - y) * at.features / at.map_h;
            double sum = 0;
            for (std::size_t f = first; f < last; ++f) sum += table.values[f * table.features + filter];
            img.set(at.left + x, at.top + y, viridis((sum / static_cast<double>(last - first) - low) / span));
        }
    }
}

// Frame around the map.
void draw_frame(canvas& img, const picture_layout& at)
{
    img.fill(at.left - 1, at.top - 1, at.left + at.map_w + 1, at.top, INK);
    img.fill(at.left - 1, at.top + at.map_h, at.left + at.map_w + 1, at.top + at.map_h + 1, INK);
    img.fill(at.left - 1, at.top - 1, at.left, at.top + at.map_h + 1, INK);
    img.fill(at.left + at.map_w, at.top - 1, at.left + at.map_w + 1, at.top + at.map_h + 1, INK);
}

// Time ticks below the map at the multiples of a round step inside the range shown; a
// label that would run into the one before it, or off the picture, is left out.
void draw_time_ticks(canvas& img, const picture_layout& at, double seconds, double start_seconds)
{
    const double end_seconds = start_seconds + seconds;
    static const double steps[] = {0.01, 0.02, 0.05, 0.1, 0.2, 0.5, 1, 2, 5, 10, 15, 30, 60, 120, 300, 600, 1800, 3600};
    // The smallest step that sets ticks at least 70 pixels apart is taken. For 9 seconds on 900
    // pixels, 0.5 gives 50 and 1 gives 100, so the step is 1 second, without decimals. If none
    // reaches 70 the largest stays.
    double step = steps[sizeof steps / sizeof steps[0] - 1];
    for (double s : steps)
        if (s / seconds * at.map_w >= 70) {
            step = s;
            break;
        }
    const int decimals = step < 0.1 ? 2 : step < 1 ? 1 : 0;
    int last_label_end = -1;
    // Multiplying a whole i by the step avoids summing up rounding errors. From a start of 2.5
    // with step 1 the first i is 3, half a second into the map. The 1e-9 margins keep a tick that
    // falls on either end from being lost to rounding.
    for (long long i = static_cast<long long>(std::ceil(start_seconds / step - 1e-9)); i * step <= end_seconds + 1e-9; ++i) {
        const int x = at.left + static_cast<int>(std::lround((i * step - start_seconds) / seconds * at.map_w));
        img.fill(x, at.top + at.map_h + 1, x + 1, at.top + at.map_h + 7, INK);
        const std::string label = number(static_cast<double>(i) * step, decimals);
        const int label_x = x - canvas::text_width(label) / 2;
        // The tick mark is already drawn, so only its label is skipped, and last_label_end stays
        // at the last label drawn.
        if (label_x <= last_label_end + CHAR_W || label_x < 0 || label_x + canvas::text_width(label) > at.width) continue;
        img.text(label_x, at.top + at.map_h + 10, label, INK);
        last_label_end = label_x + canvas::text_width(label);
    }
    const std::string x_title = "time (s)";
    img.text(at.left + (at.map_w - canvas::text_width(x_title)) / 2, at.top + at.map_h + 34, x_title, INK);
}

// Filter ticks left of the map, as many as their labels leave room for.
void draw_filter_ticks(canvas& img, const picture_layout& at)
{
    // The step goes 1, 2, 3, 4, 5, 10, 20 and so on until it spans CHAR_H + 6 = 20 pixels. With 40
    // filters on 360 pixels, 1 and 2 give 9 and 18, so 3 is taken with 27.
    int filter_step = 1;
    while (filter_step * at.map_h / at.features < CHAR_H + 6) filter_step = filter_step < 5 ? filter_step + 1 : filter_step * 2;
    for (int filter = 0; filter < at.features; filter += filter_step) {
        // The middle of the filter's band, counted in half bands to stay in integers: filter 0 of
        // 40 on 360 pixels lies 360 / 80 = 4 above the bottom edge.
        const int y = at.top + at.map_h - (2 * filter + 1) * at.map_h / (2 * at.features);
        img.fill(at.left - 7, y, at.left - 1, y + 1, INK);
        const std::string label = std::to_string(filter);
        img.text(at.left - 10 - canvas::text_width(label), y - CHAR_H / 2, label, INK);
    }
    img.text(8, at.top - 28, "mel filter", INK);
}

// Colour bar, lowest value at the bottom, with the range and its midpoint.
void draw_colour_bar(canvas& img, const picture_layout& at, double low, double high)
{
    const int bar_x = at.left + at.map_w + at.bar_gap;
    for (int y = 0; y < at.map_h; ++y)
        img.fill(bar_x, at.top + y, bar_x + at.bar_w, at.top + y + 1,
                 viridis(1.0 - static_cast<double>(y) / (at.map_h - 1 ? at.map_h - 1 : 1)));
    img.fill(bar_x - 1, at.top - 1, bar_x + at.bar_w + 1, at.top, GRID);
    img.fill(bar_x - 1, at.top + at.map_h, bar_x + at.bar_w + 1, at.top + at.map_h + 1, GRID);
    // Serves only to pick the decimals: a span of 0.5 gives three, 8 gives two, 25 gives one.
    const double span = high > low ? high - low : 1.0;
    const int value_decimals = span < 1 ? 3 : span < 10 ? 2 : 1;
    const struct {
        double value;
        int y;
    } marks[] = {{high, at.top}, {(low + high) / 2, at.top + at.map_h / 2}, {low, at.top + at.map_h - 1}};
    for (const auto& m : marks) {
        img.fill(bar_x + at.bar_w, m.y, bar_x + at.bar_w + 5, m.y + 1, INK);
        img.text(bar_x + at.bar_w + 8, std::clamp(m.y - CHAR_H / 2, 0, at.height - CHAR_H), number(m.value, value_decimals),
                 INK);
    }
    const std::string bar_title = "ln energy";
    img.text(std::min(bar_x - 4, at.width - 6 - canvas::text_width(bar_title)), at.top - 28, bar_title, INK);
}

bool save_png(const canvas& img, const std::string& path, std::string& why)
{
    output_file file;
    if (!file.open(path, why)) return false;
    if (!write_png(file, img.pixels.data(), img.w, img.h)) {
        // This reason is empty when libpng gave up for a cause other than a failed write; the
        // general sentence then takes its place.
        why = file.write_failure();
        if (why.empty()) why = "could not write the PNG image '" + path + "'";
        file.abandon();
        return false;
    }
    return file.commit(why);
}

}  // namespace

bool write_heat_map_png(const feature_table& table, double seconds_per_frame, double start_seconds,
                        const std::string& title, const std::string& path, std::string& why)
{
    if (table.frames == 0 || table.features == 0) {
        why = "there is nothing to plot";
        return false;
    }
    const picture_layout at(table, title);
    canvas img(at.width, at.height);
    // The range is taken over single values, so the column averages of draw_cells stay within it,
    // apart from rounding. The table must hold frames * features values, as draw_cells indexes by
    // both.
    const auto [low_it, high_it] = std::minmax_element(table.values.begin(), table.values.end());
    const double low = *low_it, high = *high_it;
    // When all values are equal, a span of 1 avoids dividing by zero and every cell gets the
    // lowest colour.
    draw_cells(img, at, table, low, high > low ? high - low : 1.0);
    draw_frame(img, at);
    draw_time_ticks(img, at, static_cast<double>(table.frames) * seconds_per_frame, start_seconds);
    draw_filter_ticks(img, at);
    // A title too wide to be centred over the map starts 4 pixels from the left edge; the layout
    // makes the picture at least 24 pixels wider than the title, so its end still fits.
    img.text(std::max(4, at.left + (at.map_w - canvas::text_width(title)) / 2), 12, title, INK);
    draw_colour_bar(img, at, low, high);
    return save_png(img, path, why);
}
