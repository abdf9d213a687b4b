/*
 * Reads a WAV header through the server's library into plain fields, then judges those fields and
 * words the outcome. A successful read has to come first, since the verdicts and the damage texts
 * work only from what it stored. The accept or refuse decision is the analysis's own check, with
 * damage added on top.
 */
#include "analysis/kit/wav_facts.h"

#include <algorithm>
#include <cstdio>

#include "analysis/exports/voxsift.h"
#include "analysis/wav/wav_services.h"
#include "common/io/stream_base.h"
#include "server/multimedia/wav_file.h"
#include "server/multimedia/wav_format.h"

namespace {

// Length fields that say nothing on a stream: writers to a pipe leave 0 or the largest value.
bool length_unknown(std::uint32_t declared) { return declared == 0 || declared == 0xFFFFFFFFu; }

}  // namespace

bool wav_facts::read(stream_base& in, bool stream)
{
    wav_file reader;
    if (!reader.init_for_reading(&in)) return false;
    const wav_format& f = reader.get_wav_format();
    tag = f.get_audio_format();
    sub_format = f.get_sub_format();
    channels = f.get_channel_count();
    bits = f.get_bits_per_sample();
    rate = f.get_sample_rate();
    declared = reader.get_data_length();
    offset = in.get_position();
    // On a regular file 0xFFFFFFFF is taken at its word, so it comes out as damaged unless that
    // many bytes are there.
    to_the_end = stream && length_unknown(declared);
    // The samples start where the header ended; a stream's end shows only when it comes.
    const std::int64_t left = in.get_length() - offset;
    // Declared 160000 with 83840 bytes left gives 83840; an offset past the end gives 0 instead of
    // wrapping to a huge unsigned value.
    held = std::min<std::uint64_t>(declared, left > 0 ? static_cast<std::uint64_t>(left) : 0);
    return true;
}

int wav_facts::header_verdict() const
{
    wav_format format;
    format.set_audio_format(static_cast<std::uint16_t>(tag));
    format.set_channel_count(static_cast<std::uint16_t>(channels));
    format.set_bits_per_sample(static_cast<std::uint16_t>(bits));
    format.set_sample_rate(rate);
    // A declared length of 0 counts as no samples, except on a stream that runs to its end.
    return wav_services::verdict(declared != 0 || to_the_end, format);
}

int wav_facts::verdict() const
{
    const int code = header_verdict();
    // A refused header keeps its own code even when the file is also cut short.
    return code == VOXSIFT_WAV_OK && damaged() ? DAMAGED : code;
}

std::string wav_facts::seconds_text(double bytes)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", bytes / (1000.0 * VOXSIFT_BYTES_PER_MS));
    return text;
}

std::string wav_facts::damage() const
{
    return "declares " + seconds_text(static_cast<double>(declared)) + " s of audio, holds " +
           seconds_text(static_cast<double>(held)) + " s";
}

std::string wav_facts::cut_short_warning(const std::string& shown) const
{
    return shown + " " + damage() + "; analysing the " + seconds_text(static_cast<double>(held)) + " s present";
}

std::string wav_facts::reason(int code) const
{
    switch (code) {
    case VOXSIFT_WAV_OK: return "";
    case VOXSIFT_WAV_UNREADABLE: return "not a readable WAV file with samples";
    case VOXSIFT_WAV_BAD_BITS: return "bits per sample other than 16";
    case VOXSIFT_WAV_BAD_CHANNELS: return "more than one channel";
    case VOXSIFT_WAV_BAD_FORMAT: return "not PCM";
    case VOXSIFT_WAV_BAD_RATE: return "sample rate other than 8000 Hz";
    case DAMAGED: return damage();
    default: return "check code " + std::to_string(code);
    }
}
