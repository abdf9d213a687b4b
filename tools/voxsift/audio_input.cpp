/*
 * Opens one input as WAV or headerless audio, decides whether its header suits the analysis, and
 * hands out its sample bytes. Opening reads the header, checks it and sets the limits that reading
 * then keeps to: a count of bytes left for reading in order, and an offset and size for reading a
 * file at any place. The bytes delivered are counted throughout, and after the reading finish and
 * warning use that count to tell an empty or shortened input from a whole one.
 */
#include "tools/voxsift/audio_input.h"

#include <algorithm>
#include <cstdio>
#include <limits>

#include "analysis/exports/voxsift.h"
#include "server/multimedia/wav_file.h"
#include "server/multimedia/wav_format.h"

namespace {

// A double, so that dividing by it keeps fractions of a second.
constexpr double BYTES_PER_SECOND = 1000.0 * VOXSIFT_BYTES_PER_MS;
constexpr unsigned int TAG_PCM = 1;
// With this tag the real encoding stands in the sub-format, so plain PCM can come under it.
constexpr unsigned int TAG_EXTENSIBLE = 0xFFFE;
// An accepted file whose data chunk declares more than the file holds.
constexpr int STATUS_DAMAGED = 6;

std::string channels_text(unsigned int channels)
{
    if (channels == 1) return "mono";
    if (channels == 2) return "stereo";
    return std::to_string(channels) + " channels";
}

// A tag without a name here is given by its number, for example "format tag 17".
std::string encoding_text(unsigned int tag, unsigned int sub_format)
{
    switch (tag) {
    case TAG_PCM: return "PCM";
    case 3: return "IEEE float";
    case 6: return "A-law";
    case 7: return "mu-law";
    case TAG_EXTENSIBLE:
        return sub_format == TAG_PCM ? "PCM in a WAVE_FORMAT_EXTENSIBLE header" : "WAVE_FORMAT_EXTENSIBLE";
    default: return "format tag " + std::to_string(tag);
    }
}

// Gives text such as "44100 Hz stereo 16-bit PCM".
std::string format_text(const wav_facts& f)
{
    return std::to_string(f.rate) + " Hz " + channels_text(f.channels) + " " + std::to_string(f.bits) + "-bit " +
           encoding_text(f.tag, f.sub_format);
}

// At 16000 bytes per second, 24000 bytes give "1.50".
std::string seconds_text(double bytes)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", bytes / BYTES_PER_SECOND);
    return text;
}

const char* const WANTED = "8000 Hz mono 16-bit PCM";

std::string damage_text(const std::string& shown, std::uint64_t declared, std::uint64_t held)
{
    return shown + " declares " + seconds_text(static_cast<double>(declared)) + " s of audio, holds " +
           seconds_text(static_cast<double>(held)) + " s";
}

// check_wav_file's code for a header it could read, in its order: no samples, then bits,
// channels, format tag and rate.
int check_code(const wav_facts& f)
{
    if (f.declared == 0) return VOXSIFT_WAV_UNREADABLE;
    // The first mismatch decides: a stereo file of 24 bits gets the code for bits, not the one for
    // channels.
    if (f.bits != 16) return VOXSIFT_WAV_BAD_BITS;
    if (f.channels != 1) return VOXSIFT_WAV_BAD_CHANNELS;
    if (f.tag != TAG_PCM) return VOXSIFT_WAV_BAD_FORMAT;
    if (f.rate != VOXSIFT_SAMPLE_RATE) return VOXSIFT_WAV_BAD_RATE;
    return VOXSIFT_WAV_OK;
}

// `name` as the user gave it, "-" for standard input.
wav_verdict verdict_of(const std::string& name, const std::string& shown, const wav_facts& f)
{
    // check_code stops at the first mismatch. A bad format tag therefore means that bits and
    // channels are right, but says nothing of the rate, which the header-only case below has to
    // test itself.
    const int code = check_code(f);
    if (code == VOXSIFT_WAV_OK) {
        // Damage is looked at only when the format fits. It changes the verdict but not
        // check_code's result, by which open_wav decides.
        if (f.damaged()) return {"damaged: " + damage_text(shown, f.declared, f.held), STATUS_DAMAGED};
        return {"ok: " + format_text(f) + ", " + seconds_text(f.declared) + " s", VOXSIFT_WAV_OK};
    }
    if (f.declared == 0) return {"refused: " + shown + " is " + format_text(f) + " but holds no samples", code};
    // Standard input has no file name from which sox could tell the type, so the type is spelled
    // out.
    const std::string sox_input = name == "-" ? "-t wav -" : "'" + name + "'";
    // Only the header is wrong: any writer of plain PCM headers mends it.
    if (code == VOXSIFT_WAV_BAD_FORMAT && f.tag == TAG_EXTENSIBLE && f.sub_format == TAG_PCM &&
        f.rate == VOXSIFT_SAMPLE_RATE)
        return {"refused (" + std::to_string(code) + "): " + shown + " is " + format_text(f) + ", the analysis needs " +
                    WANTED + " in a plain header; rewrite it with: sox " + sox_input + " -t wavpcm OUT.wav",
                code};
    // The target rate, channels and bits are named even where they already fit. The encoding is
    // added for other tags, so that sox does not keep one such as mu-law.
    std::string hint = "sox " + sox_input + " -r 8000 -c 1 -b 16";
    if (f.tag != TAG_PCM) hint += " -e signed-integer";
    return {"refused (" + std::to_string(code) + "): " + shown + " is " + format_text(f) + ", the analysis needs " +
                WANTED + "; convert it with: " + hint + " OUT.wav",
            code};
}

std::string unreadable_text(const std::string& shown)
{
    return shown + " is not a RIFF WAVE file that can be read (a " + WANTED + " WAV file is needed)";
}

}  // namespace

// Needs a freshly opened input and leaves it at the first sample, the place open_wav then records.
bool audio_input::read_header(wav_facts& found)
{
    wav_file reader;
    if (!reader.init_for_reading(&in)) return false;
    const wav_format& f = reader.get_wav_format();
    found.tag = f.get_audio_format();
    found.sub_format = f.get_sub_format();
    found.channels = f.get_channel_count();
    found.bits = f.get_bits_per_sample();
    found.rate = f.get_sample_rate();
    found.declared = reader.get_data_length();
    // The samples start where the header ended; a pipe's end shows only when it comes.
    const std::int64_t left = in.get_length() - in.get_position();
    // Bytes after the data chunk are not samples, hence the minimum: with 32000 declared, 20000
    // bytes left give 20000, and 32100 left give 32000. Nothing left, or a negative difference,
    // gives 0.
    found.held = std::min<std::uint64_t>(found.declared, left > 0 ? static_cast<std::uint64_t>(left) : 0);
    return true;
}

// Looks at the header alone and reads no samples. An input that cannot be opened and one without a
// readable header get the same status.
wav_verdict audio_input::judge(const std::string& name)
{
    audio_input input;
    std::string why;
    if (!input.in.open(name, why)) return {"refused: " + why, VOXSIFT_WAV_UNREADABLE};
    wav_facts f;
    if (!input.read_header(f)) return {"refused: " + unreadable_text("'" + name + "'"), VOXSIFT_WAV_UNREADABLE};
    return verdict_of(name, input.shown(), f);
}

bool audio_input::open_wav(const std::string& name, std::string& why)
{
    if (!in.open(name, why)) return false;
    wav = true;
    delivered_bytes = 0;
    if (!read_header(facts)) {
        std::string failed;
        // A header can fail because the input could not be read or because it is no WAVE file;
        // check_read tells which, and a read error keeps its own sentence.
        why = in.check_read(failed) ? "refused: " + unreadable_text(in.shown()) : failed;
        return false;
    }
    const int code = check_code(facts);
    if (code != VOXSIFT_WAV_OK) {
        why = verdict_of(name, in.shown(), facts).line;
        return false;
    }
    // The library's load refuses a file cut short; what is there is still audio.
    if (in.is_file() && facts.held == 0) {
        why = damage_text(in.shown(), facts.declared, 0);
        return false;
    }
    // What a pipe holds cannot be known yet, so the declared length is its limit. Its file_bytes
    // stays 0, which makes read_at return nothing.
    remaining_bytes = in.is_file() ? facts.held : facts.declared;
    file_bytes = in.is_file() ? facts.held : 0;
    file_offset = in.get_position();
    return true;
}

bool audio_input::open_raw(const std::string& name, std::string& why)
{
    if (!in.open(name, why)) return false;
    wav = false;
    delivered_bytes = 0;
    // A pipe without a header has no known length; the largest value stands for no limit, and a
    // read of 0 bytes ends it.
    remaining_bytes = in.is_file() ? static_cast<std::uint64_t>(in.get_length()) : std::numeric_limits<std::uint64_t>::max();
    file_bytes = in.is_file() ? remaining_bytes : 0;
    file_offset = 0;
    return true;
}

void audio_input::keep_range(std::uint64_t first, std::uint64_t end)
{
    const std::uint64_t total = remaining_bytes;
    // Clamping end first and then first to it keeps the subtraction below from wrapping. Of 32000
    // bytes, the range 16000 to 48000 leaves 16000, and 40000 to 48000 leaves none.
    end = std::min(end, total);
    first = std::min(first, end);
    // The seek is relative and counts on the input standing at the first sample, which is why no
    // read may come before.
    in.seek_position(seek_current, static_cast<std::int64_t>(first));
    remaining_bytes = end - first;
    file_bytes = in.is_file() ? remaining_bytes : 0;
    // Moves the origin, so read_at and sample_bytes now count from the start of the kept range.
    file_offset = in.get_position();
}

std::size_t audio_input::read(unsigned char* buffer, std::size_t count)
{
    // The input takes a 32-bit count, so a larger request is cut to that; callers must expect
    // fewer bytes than they asked for.
    const std::size_t asked = static_cast<std::size_t>(
        std::min<std::uint64_t>({count, remaining_bytes, std::numeric_limits<std::uint32_t>::max()}));
    if (asked == 0) return 0;
    const std::uint32_t got = in.read(buffer, static_cast<std::uint32_t>(asked));
    // A read of 0 makes the end final: later calls return 0 without asking the input again.
    remaining_bytes = got == 0 ? 0 : remaining_bytes - got;
    delivered_bytes += got;
    return got;
}

std::size_t audio_input::read_at(std::uint64_t first, unsigned char* buffer, std::size_t count)
{
    // Must come before the subtraction, which would wrap for a start past the end. With 32000
    // bytes, 4096 asked from 31000 on are cut to 1000.
    if (first >= file_bytes) return 0;
    count = static_cast<std::size_t>(std::min<std::uint64_t>(count, file_bytes - first));
    const std::size_t got = in.read_at(file_offset + static_cast<std::int64_t>(first), buffer, count);
    // Atomic, because several threads may add here at once. remaining_bytes is left as it was, so
    // the two ways of reading do not mix.
    delivered_bytes += got;
    return got;
}

std::size_t audio_input::read_fully(unsigned char* buffer, std::size_t count)
{
    std::size_t total = 0;
    while (total < count) {
        const std::size_t got = read(buffer + total, count - total);
        // A pipe may deliver less than asked, hence the loop. 0 means the end or a failure, which
        // finish tells apart.
        if (got == 0) break;
        total += got;
    }
    return total;
}

bool audio_input::finish(std::string& why) const
{
    // Asked first, as a failed input may also have delivered nothing and would then be called
    // empty.
    if (!in.check_read(why)) return false;
    if (delivered_bytes != 0) return true;
    if (wav) {
        why = damage_text(in.shown(), facts.declared, 0);
    } else {
        why = in.shown() + " is empty";
    }
    return false;
}

std::string audio_input::warning() const
{
    if (!wav) return "";
    // A file's length is known from the start (a plot's range may end early on purpose);
    // a pipe's shows at its end.
    const std::uint64_t held = in.is_file() ? facts.held : delivered_bytes.load();
    // Nothing held gives no warning, since finish reports that as an error. With 32000 bytes
    // declared and 24000 held, the text says 2.00 s declared and 1.50 s present.
    if (held >= facts.declared || held == 0) return "";
    return damage_text(in.shown(), facts.declared, held) + "; analysing the " +
           seconds_text(static_cast<double>(held)) + " s present";
}
