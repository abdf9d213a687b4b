#pragma once

#include <cstdint>

#include "server/multimedia/multimedia_api.h"

// The fields of a WAVE format chunk, as stored. All start at 0.
class VARNEL_MULTIMEDIA_API wav_format {
public:
    wav_format();
    virtual ~wav_format();

    std::uint16_t get_audio_format() const;
    std::uint16_t get_channel_count() const;
    std::uint16_t get_bits_per_sample() const;
    std::uint32_t get_sample_rate() const;
    // The format inside a WAVE_FORMAT_EXTENSIBLE chunk (tag 0xFFFE) whose sub-format GUID
    // has the standard base: 1 for PCM, as a plain tag would say; 0 for any other chunk.
    std::uint16_t get_sub_format() const;

    void set_audio_format(std::uint16_t value);
    void set_bits_per_sample(std::uint16_t value);
    void set_block_align(std::uint16_t value);
    void set_channel_count(std::uint16_t value);
    void set_byte_rate(std::uint32_t value);
    void set_sample_rate(std::uint32_t value);

private:
    friend class wav_file;  // writes block align and byte rate, which have no getter, and the sub-format

    std::uint16_t audio_format;
    std::uint16_t channel_count;
    std::uint32_t sample_rate;
    std::uint32_t byte_rate;
    std::uint16_t block_align;
    std::uint16_t bits_per_sample;
    std::uint16_t sub_format;
};
