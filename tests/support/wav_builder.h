#pragma once

#include <cstddef>
#include <string>
#include <vector>

// Lays out WAV files byte by byte, apart from our own WAV writer, so tests get foreign,
// unusual and damaged files. Sample byte k is always (13 k + 5) mod 256.
//
// Options, all optional, as tests write them in their tables:
//   --tag T --channels C --rate R --bits B --fmt-size S --bytes N --declare N --layout L --sub-format F
// --fmt-size above 16 adds the extension size word and zeros (with --sub-format and a size of
// 40, the sub-format GUID of WAVE_FORMAT_EXTENSIBLE for format code F); --declare states a data
// length other than the bytes present; --layout lists the chunks in order: 'fmt', 'data'
// and ID:SIZE for any other chunk (odd sizes get their pad byte). The defaults make the
// canonical 44-byte header over 320 bytes of 8000 Hz mono 16-bit PCM.
class wav_builder {
public:
    static wav_builder from_options(const std::string& options);  // throws on an unknown option
    static std::vector<unsigned char> samples(std::size_t count);  // the first count sample bytes

    wav_builder& tag(unsigned value);
    wav_builder& channels(unsigned value);
    wav_builder& rate(unsigned value);
    wav_builder& bits(unsigned value);
    wav_builder& fmt_size(unsigned value);
    wav_builder& data_bytes(std::size_t value);
    wav_builder& declare(unsigned long long value);
    wav_builder& layout(const std::string& value);
    wav_builder& sub_format(unsigned value);

    std::vector<unsigned char> bytes() const;
    void write(const std::string& path) const;  // throws when the file cannot be written

private:
    unsigned tag_ = 1;
    unsigned channels_ = 1;
    unsigned rate_ = 8000;
    unsigned bits_ = 16;
    unsigned fmt_size_ = 16;
    std::size_t data_bytes_ = 320;
    bool declared_ = false;
    unsigned long long declare_ = 0;
    std::string layout_ = "fmt,data";
    unsigned sub_format_ = 0;
};
