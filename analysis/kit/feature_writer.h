#pragma once

#include <cstdint>
#include <string>

#include "analysis/kit/i_frame_sink.h"
#include "analysis/kit/output_file.h"

// The two output formats of analyze.
enum class e_feature_format { csv, npy };

// Writes analysed frames to an output as they come: one CSV line per frame, values as
// %.17g (each reads back as the same double) separated by commas, or NumPy's .npy format
// (version 1.0, float64 little-endian, shape frames x features). The .npy header holds the
// frame count: when it is not known in advance the header is settled at the end, in place
// in a file, and for standard output by writing the rows first to a scratch file.
// The output takes its place only once it is complete (output_file).
class feature_writer : public i_frame_sink {
public:
    static constexpr std::uint64_t UNKNOWN_FRAMES = ~std::uint64_t{0};

    // "npy" for a name ending in .npy (in any case), else "csv"; an explicit --format wins over this.
    static e_feature_format format_for_name(const std::string& name);

    // With `live`, every run is flushed as soon as it is written, for a reader at the other end of a pipe.
    bool open(const std::string& name, e_feature_format format, unsigned int features, std::uint64_t expected_frames,
              bool live, std::string& why);

    // The run's rows as text (CSV) or as little-endian bytes where the host's doubles are not.
    void prepare(frame_run& run) override;
    bool put(const frame_run& run, std::string& why) override;
    // Text ahead of the rows of a CSV output: a header line naming the columns.
    bool write_header(const std::string& line, std::string& why);
    // For a caller with a frame or a few at a time on one thread: prepare and put in one.
    bool write(const double* values, std::size_t frames, std::string& why);

    // Hands what is written so far to the system, for a caller that flushes now and then
    // rather than after every run; false with why (the output is then abandoned).
    bool flush(std::string& why);
    // Settles the header and puts the output in its place; false with why.
    bool close(std::string& why);
    // Leaves no output behind.
    void abandon() { out.abandon(); }

    // Whether put would hand the run to the system at once rather than wait for a reader
    // (output_file::takes_at_once); after prepare.
    bool takes_at_once(const frame_run& run);
    // After a failed write: the reader of a pipe closed it.
    bool reader_went_away() const { return out.reader_went_away(); }

private:
    std::string npy_header(std::uint64_t frames) const;
    // Where the rows go: the output, or the scratch file while a header waits for the end.
    output_file& rows_target();
    bool write_bytes(output_file& target, const void* data, std::size_t size, std::string& why);

    output_file out;
    output_file scratch;  // the rows of a .npy of unknown length bound for standard output
    e_feature_format format = e_feature_format::csv;
    unsigned int features = 0;
    std::uint64_t expected = 0;
    std::uint64_t written = 0;
    bool header_pending = false;  // the header is written at the end
    bool live = false;
    frame_run single;             // write()'s own run
};
