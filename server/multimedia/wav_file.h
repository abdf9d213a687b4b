#pragma once

#include <cstdint>

#include "server/multimedia/multimedia_api.h"
#include "server/multimedia/wav_format.h"

class stream_base;

// A RIFF WAVE file on a stream the caller lends and destroys after this object.
// Reading takes the format chunk anywhere before the data chunk and skips every other
// chunk. Writing produces the canonical 44-byte header; the destructor settles the
// RIFF and data sizes, so the stream must outlive the wav_file.
class VARNEL_MULTIMEDIA_API wav_file {
public:
    wav_file();
    virtual ~wav_file();

    wav_file(const wav_file&) = delete;
    wav_file& operator=(const wav_file&) = delete;

    // From the stream's current position; false for anything that is not a readable
    // RIFF WAVE header, and on an object already in use.
    bool init_for_reading(stream_base* stream);
    const wav_format& get_wav_format() const;
    // The data chunk's declared length while reading, the sample bytes written while writing.
    std::uint32_t get_data_length() const;
    // Delivers at most what is left of the data chunk.
    std::uint32_t read(void* buffer, std::uint32_t count);

    // Only on an empty stream, and on an object not yet in use.
    bool init_for_writing(stream_base* stream, const wav_format* format);
    // Sample bytes accepted; fewer than count once the stream refuses or the RIFF
    // sizes would overflow.
    std::uint32_t write(const void* data, std::uint32_t count);

private:
    enum e_mode { mode_idle, mode_reading, mode_writing };

    bool read_header();
    void finish_writing();

    stream_base* stream;
    wav_format format;
    e_mode mode;
    std::uint32_t data_length;
    std::uint32_t data_left;     // still to be read
    std::int64_t header_start;   // where the RIFF tag was written
};
