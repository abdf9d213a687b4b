#pragma once

#include <cstdint>
#include <string>

class stream_base;

// What the header of a WAV file says, as the server's WAV library reads it, how many sample
// bytes the file really holds, and the analysis's verdict on it: check_wav_file's code, or
// DAMAGED for a file that code accepts but whose data chunk declares more than the file holds.
struct wav_facts {
    // The status of a damaged file, beside check_wav_file's codes 0 to 5.
    static constexpr int DAMAGED = 6;

    unsigned int tag = 0, sub_format = 0, channels = 0, bits = 0, rate = 0;
    std::uint32_t declared = 0;  // the data chunk's length field
    std::uint64_t held = 0;      // sample bytes present, at most the declared length
    std::int64_t offset = 0;     // where the samples begin
    // A stream (standard input) whose data chunk declares 0 or 0xFFFFFFFF bytes, as writers
    // to a pipe leave it: the length is not known and the samples go on to the stream's end.
    bool to_the_end = false;

    // Reads the header from `in`, positioned at its start; false where the WAV library
    // cannot. `stream`: an input of no known length, whose end shows only when it comes.
    bool read(stream_base& in, bool stream);

    bool damaged() const { return !to_the_end && held < declared; }
    // What the library makes of the header: check_wav_file's code.
    int header_verdict() const;
    // header_verdict, or DAMAGED for an acceptable header over a file cut short.
    int verdict() const;
    // "declares 10.00 s of audio, holds 5.24 s".
    std::string damage() const;
    // The warning of an analysis that takes what a damaged file holds: "SHOWN declares
    // 10.00 s of audio, holds 5.24 s; analysing the 5.24 s present".
    std::string cut_short_warning(const std::string& shown) const;
    // Why a file of this code is refused, damaged or unreadable, in a few words ("bits per
    // sample other than 16"); for DAMAGED the damage. "" for an acceptable file.
    std::string reason(int code) const;

    // The bytes as seconds of audio in the analysis format, with two decimals.
    static std::string seconds_text(double bytes);
};
