/*
 * Writes rows of feature values as CSV text or as a NumPy .npy array of little-endian doubles.
 * After open, each run goes through prepare, which formats it, and then put, which writes it and
 * counts its frames; write does both for plain values. An .npy header states the frame count
 * before the rows, so when the count is unknown the header is settled in close. Until then the
 * rows follow a placeholder in a rewritable output, or wait in a scratch file. The output is
 * committed only in close.
 */
#include "analysis/kit/feature_writer.h"

#include <cctype>
#include <charconv>
#include <cstring>
#include <vector>

namespace {

// The longest %.17g text is 24 characters ("-2.2250738585072014e-308"): room for one value and its separator.
constexpr std::size_t VALUE_ROOM = 32;
constexpr std::size_t NPY_PREFIX = 10;  // magic (6), version (2), header length (2)

// Looks at the first byte in memory of the 16-bit value 1, which is 1 only when the low byte comes
// first.
bool host_is_little_endian()
{
    const std::uint16_t one = 1;
    unsigned char first;
    std::memcpy(&first, &one, 1);
    return first == 1;
}

}  // namespace

// The ending is compared without regard to case, and a name that is nothing but the ending counts
// as CSV.
e_feature_format feature_writer::format_for_name(const std::string& name)
{
    const std::string ending = ".npy";
    if (name.size() <= ending.size()) return e_feature_format::csv;
    for (std::size_t i = 0; i < ending.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(name[name.size() - ending.size() + i])) != ending[i])
            return e_feature_format::csv;
    return e_feature_format::npy;
}

std::string feature_writer::npy_header(std::uint64_t frames) const
{
    // Magic, header length, a Python dict literal padded with spaces to a multiple of 64
    // bytes and ended by a newline. Its length does not depend on the frame count (always
    // 128 bytes), so a header settled at the end fits the room left for it.
    std::string dict = "{'descr': '<f8', 'fortran_order': False, 'shape': (" + std::to_string(frames) + ", " +
                       std::to_string(features) + "), }";
    // The 1 is the final newline. For 1000 frames of 80 values the dict is 63 characters, 10 + 63
    // + 1 = 74, so 54 spaces bring the header to 128 bytes.
    dict.append((64 - (NPY_PREFIX + dict.size() + 1) % 64) % 64, ' ');
    dict += '\n';
    // The length field counts the padded dict and its newline but not these 10 bytes, low byte
    // first: 118 in the example above.
    const char start[NPY_PREFIX] = {'\x93', 'N', 'U', 'M', 'P', 'Y', 1, 0, static_cast<char>(dict.size() & 0xFF),
                                    static_cast<char>(dict.size() >> 8)};
    return std::string(start, NPY_PREFIX) + dict;
}

bool feature_writer::open(const std::string& name, e_feature_format chosen, unsigned int count,
                          std::uint64_t expected_frames, bool live_output, std::string& why)
{
    format = chosen;
    features = count;
    expected = expected_frames;
    written = 0;
    live = live_output;
    header_pending = false;
    if (!out.open(name, why)) return false;
    if (format != e_feature_format::npy) return true;
    // A known count goes into the header at once, which binds the caller to write exactly that
    // many frames; close checks it.
    if (expected != UNKNOWN_FRAMES) {
        const std::string header = npy_header(expected);
        return write_bytes(out, header.data(), header.size(), why);
    }
    header_pending = true;
    if (out.can_rewrite()) {
        // Room for the header, written over at the end.
        const std::string room = npy_header(0);
        return write_bytes(out, room.data(), room.size(), why);
    }
    if (!scratch.open_scratch(why)) {
        out.abandon();
        return false;
    }
    return true;
}

// Uses only the writer's format and features and changes nothing but the run. It must come before
// takes_at_once and put, which take their size from run.bytes when the values need converting.
void feature_writer::prepare(frame_run& run)
{
    const std::size_t count = run.frames * features;
    if (format == e_feature_format::npy) {
        // The host's doubles are written as they are where they already are little-endian.
        if (host_is_little_endian()) return;
        run.bytes.resize(count * 8);
        for (std::size_t i = 0; i < count; ++i) {
            std::uint64_t bits;
            std::memcpy(&bits, &run.values[i], sizeof bits);
            // Shifting takes the low byte first whatever the host's byte order.
            for (int b = 0; b < 8; ++b) run.bytes[i * 8 + b] = static_cast<char>(bits >> (8 * b));
        }
        return;
    }
    // Sized for the longest case, 32 bytes a value plus a line feed per row, so to_chars cannot
    // run out of room: 2 rows of 80 values get 5122 bytes.
    run.bytes.resize(run.frames * (features * VALUE_ROOM + 1));
    char* at = run.bytes.data();
    char* const end = run.bytes.data() + run.bytes.size();
    for (std::size_t f = 0; f < run.frames; ++f) {
        const double* row = run.values.data() + f * features;
        for (unsigned int j = 0; j < features; ++j) {
            if (j != 0) *at++ = ',';
            // The same text as printf's %.17g in the C locale, without its parsing of a format.
            at = std::to_chars(at, end, row[j], std::chars_format::general, 17).ptr;
        }
        *at++ = '\n';
    }
    // Cut to the text really written, because put writes run.bytes whole.
    run.bytes.resize(static_cast<std::size_t>(at - run.bytes.data()));
}

// Rows go aside only while a header is owed to an output that cannot be rewritten; close clears
// header_pending, so the choice holds only until then.
output_file& feature_writer::rows_target() { return header_pending && !out.can_rewrite() ? scratch : out; }

bool feature_writer::write_bytes(output_file& target, const void* data, std::size_t size, std::string& why)
{
    if (target.write(data, size)) return true;
    why = target.write_failure();
    out.abandon();
    scratch.abandon();
    return false;
}

bool feature_writer::takes_at_once(const frame_run& run)
{
    // The same choice as in put, so the size asked about is the size that will be written.
    const bool text = format == e_feature_format::csv || !host_is_little_endian();
    return rows_target().takes_at_once(text ? run.bytes.size() : run.frames * features * sizeof(double));
}

bool feature_writer::put(const frame_run& run, std::string& why)
{
    const bool text = format == e_feature_format::csv || !host_is_little_endian();
    const void* data = text ? static_cast<const void*>(run.bytes.data()) : static_cast<const void*>(run.values.data());
    const std::size_t size = text ? run.bytes.size() : run.frames * features * sizeof(double);
    if (!write_bytes(rows_target(), data, size, why)) return false;
    // Counted only after the write succeeded, since close compares this count or puts it in the
    // header.
    written += run.frames;
    if (live && !out.flush()) {
        why = out.write_failure();
        return false;
    }
    return true;
}

bool feature_writer::flush(std::string& why)
{
    if (rows_target().flush()) return true;
    why = rows_target().write_failure();
    out.abandon();
    scratch.abandon();
    return false;
}

// For a line ahead of the rows, so it must be called before the first put; it does not count as a
// frame.
bool feature_writer::write_header(const std::string& line, std::string& why)
{
    return write_bytes(rows_target(), line.data(), line.size(), why);
}

// Expects frames * features values, row after row. They are copied into single, whose buffers are
// reused from call to call.
bool feature_writer::write(const double* values, std::size_t frames, std::string& why)
{
    single.frames = frames;
    single.values.assign(values, values + frames * features);
    prepare(single);
    return put(single, why);
}

bool feature_writer::close(std::string& why)
{
    // With 100 frames expected and 98 written this fails with "(98 of 100 frames)", instead of
    // committing a file shorter than announced.
    if (expected != UNKNOWN_FRAMES && written != expected) {
        why = "could not write " + out.shown() + " (" + std::to_string(written) + " of " + std::to_string(expected) +
              " frames)";
        out.abandon();
        return false;
    }
    if (header_pending) {
        header_pending = false;
        // Has the same length as the placeholder made for 0 frames, so writing it at the start
        // ends exactly where the rows begin.
        const std::string header = npy_header(written);
        if (out.can_rewrite()) {
            if (!out.seek_to(0)) {
                why = out.write_failure();
                out.abandon();
                return false;
            }
            if (!write_bytes(out, header.data(), header.size(), why)) return false;
        } else {
            // Standard output: the header, then the rows kept aside.
            if (!write_bytes(out, header.data(), header.size(), why)) return false;
            std::FILE* rows = scratch.get();
            // Buffered rows are flushed before moving back to the start to read them.
            if (std::fflush(rows) != 0 || std::fseek(rows, 0, SEEK_SET) != 0) {
                why = "could not read back the rows of " + out.shown() + " from a temporary file";
                scratch.abandon();
                return false;
            }
            // Copied in blocks of 1 MiB, so memory use does not grow with the number of rows.
            std::vector<char> block(1 << 20);
            for (std::size_t got; (got = std::fread(block.data(), 1, block.size(), rows)) != 0;)
                if (!write_bytes(out, block.data(), got, why)) return false;
            scratch.abandon();
        }
    }
    return out.commit(why);
}
