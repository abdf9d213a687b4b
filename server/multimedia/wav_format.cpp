/*
 * Stores the fields of a WAVE format chunk without checking them or deriving one from another. The
 * sub-format has a getter but no setter here, since wav_file assigns it directly as a friend.
 */
#include "server/multimedia/wav_format.h"

wav_format::wav_format()
    : audio_format(0), channel_count(0), sample_rate(0), byte_rate(0), block_align(0), bits_per_sample(0),
      sub_format(0)
{
}

wav_format::~wav_format() = default;

std::uint16_t wav_format::get_audio_format() const { return audio_format; }
std::uint16_t wav_format::get_channel_count() const { return channel_count; }
std::uint16_t wav_format::get_bits_per_sample() const { return bits_per_sample; }
std::uint32_t wav_format::get_sample_rate() const { return sample_rate; }
std::uint16_t wav_format::get_sub_format() const { return sub_format; }

// Related fields must be set to agree by the caller: 16-bit stereo at 44100 Hz needs a block align
// of 4 and a byte rate of 176400.
void wav_format::set_audio_format(std::uint16_t value) { audio_format = value; }
void wav_format::set_bits_per_sample(std::uint16_t value) { bits_per_sample = value; }
void wav_format::set_block_align(std::uint16_t value) { block_align = value; }
void wav_format::set_channel_count(std::uint16_t value) { channel_count = value; }
void wav_format::set_byte_rate(std::uint32_t value) { byte_rate = value; }
void wav_format::set_sample_rate(std::uint32_t value) { sample_rate = value; }
