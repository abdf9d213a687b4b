/*
 * Opens audio from a named file or standard input, either as WAV, as headerless bytes or through a
 * converter, and hands out its sample bytes. One of the open functions comes first and sets the
 * shared counters: remaining_bytes bounds read, while file_bytes and file_offset bound read_at.
 * The bytes handed out add up in delivered_bytes, from which finish, called after the reading,
 * tells real audio from an empty input. judge stands apart: it opens an input of its own and only
 * words a verdict on it. The helpers in the unnamed namespace build those lines, down to the
 * command that would convert a refused file.
 */
#include "analysis/kit/audio_input.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "analysis/exports/voxsift.h"
#include "analysis/kit/features/converted_audio.h"
#include "analysis/kit/features/sound_source.h"

namespace {

constexpr unsigned int TAG_PCM = 1;
// An extensible header keeps the real encoding in its sub-format, so this tag alone does not tell
// whether the samples are PCM.
constexpr unsigned int TAG_EXTENSIBLE = 0xFFFE;

std::string channels_text(unsigned int channels)
{
    if (channels == 1) return "mono";
    if (channels == 2) return "stereo";
    return std::to_string(channels) + " channels";
}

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

// A rate of 44100, 2 channels, 16 bits and tag 1 give "44100 Hz stereo 16-bit PCM".
std::string format_text(const wav_facts& f)
{
    return std::to_string(f.rate) + " Hz " + channels_text(f.channels) + " " + std::to_string(f.bits) + "-bit " +
           encoding_text(f.tag, f.sub_format);
}

const char* const WANTED = "8000 Hz mono 16-bit PCM";

std::string no_samples_text(const std::string& shown, const wav_facts& f)
{
    return shown + " is " + format_text(f) + " but holds no samples";
}

const char* const CONVERT_CLAUSE = ", or analyse it as it is with voxsift analyze --convert";

// Whether libsndfile reads a WAV file of these facts, so that analyze --convert takes it: a
// file is tried; standard input, which cannot be read again, by the encodings it is known to read.
bool converts(const std::string& name, const wav_facts& f)
{
    if (name == "-") return f.tag == TAG_PCM || f.tag == 3 || f.tag == 6 || f.tag == 7 || f.tag == TAG_EXTENSIBLE;
    sound_source source;
    std::string why;
    return source.open_file(name, why);
}

// The line of a refused file: what it is, what is needed, and the sox command that converts
// it, or the option that takes it as it is.
std::string refusal_of(const std::string& name, const std::string& shown, const wav_facts& f, int code)
{
    const std::string sox_input = name == "-" ? "-t wav -" : "'" + name + "'";
    const std::string also = converts(name, f) ? CONVERT_CLAUSE : "";
    // Only the header is wrong: any writer of plain PCM headers mends it.
    if (code == VOXSIFT_WAV_BAD_FORMAT && f.tag == TAG_EXTENSIBLE && f.sub_format == TAG_PCM &&
        f.rate == VOXSIFT_SAMPLE_RATE)
        return "refused (" + std::to_string(code) + "): " + shown + " is " + format_text(f) + ", the analysis needs " +
               WANTED + " in a plain header; rewrite it with: sox " + sox_input + " -t wavpcm OUT.wav" + also;
    std::string hint = "sox " + sox_input + " -r 8000 -c 1 -b 16";
    // Without an encoding option sox may keep the input's encoding. Tag 7, for example, needs the
    // option to come out as PCM rather than mu-law again.
    if (f.tag != TAG_PCM) hint += " -e signed-integer";
    return "refused (" + std::to_string(code) + "): " + shown + " is " + format_text(f) + ", the analysis needs " +
           WANTED + "; convert it with: " + hint + " OUT.wav" + also;
}

// `name` as the user gave it, "-" for standard input.
wav_verdict verdict_of(const std::string& name, const std::string& shown, const wav_facts& f)
{
    // The order matters: damage is told before the format is looked at, and a data chunk that
    // declares nothing gets its own line before refusal_of, since no conversion would give it
    // samples.
    const int code = f.verdict();
    if (code == wav_facts::DAMAGED) return {"damaged: " + shown + " " + f.damage(), code};
    if (code == VOXSIFT_WAV_OK) {
        const std::uint64_t bytes = f.to_the_end ? f.held : f.declared;
        return {"ok: " + format_text(f) + ", " + wav_facts::seconds_text(static_cast<double>(bytes)) + " s", code};
    }
    if (f.declared == 0 && !f.to_the_end) return {"refused: " + no_samples_text(shown, f), code};
    return {refusal_of(name, shown, f, code), code};
}

// What is not a RIFF WAVE file the analysis reads; for a file libsndfile reads, what it is
// and the option that takes it.
std::string unreadable_text(const std::string& name, const std::string& shown)
{
    sound_source source;
    std::string why;
    if (name != "-" && source.open_file(name, why)) {
        const sound_facts& f = source.facts();
        return shown + " is " + f.format + ", " + f.encoding + ", " + std::to_string(f.rate) + " Hz " +
               channels_text(static_cast<unsigned int>(f.channels)) + ", not a WAV file of " + WANTED +
               "; analyse it as it is with voxsift analyze --convert";
    }
    return shown + " is not a RIFF WAVE file that can be read (a " + WANTED + " WAV file is needed)";
}

// Reads a stream to its end; the bytes it held.
std::uint64_t bytes_to_the_end(input_file& in)
{
    // A read of 0 ends the loop at the end of the stream and on a failure alike, so the caller
    // must ask check_read before it relies on the total.
    std::uint64_t total = 0;
    unsigned char block[1 << 16];
    for (std::uint32_t got; (got = in.read(block, sizeof block)) != 0;) total += got;
    return total;
}

}  // namespace

// Defaulted here, where converted_audio.h is included: a std::unique_ptr can only delete a
// complete type.
audio_input::audio_input() = default;
audio_input::~audio_input() = default;

bool audio_input::read_header(const std::string& name, std::string& why)
{
    if (facts.read(in, !in.is_file())) return true;
    std::string failed;
    // facts.read fails both for a broken read and for bytes that are no WAV header; check_read
    // separates the two, so that a system error is not reported as a wrong format.
    why = in.check_read(failed) ? "refused: " + unreadable_text(name, in.shown()) : failed;
    return false;
}

wav_verdict audio_input::judge(const std::string& name)
{
    audio_input input;
    std::string why;
    if (!input.in.open(name, why)) return {"refused: " + why, VOXSIFT_WAV_UNREADABLE};
    wav_facts& f = input.facts;
    if (!f.read(input.in, !input.in.is_file()))
        return {"refused: " + unreadable_text(name, "'" + name + "'"), VOXSIFT_WAV_UNREADABLE};
    if (f.to_the_end) {
        // The header leaves the length open, so it is known only once the stream has been read
        // through. That uses the input up, which is harmless because it belongs to this call
        // alone.
        f.held = bytes_to_the_end(input.in);
        if (!input.in.check_read(why)) return {"refused: " + why, VOXSIFT_WAV_UNREADABLE};
        // Nothing came: as a data chunk that declares nothing.
        if (f.held == 0) {
            f.to_the_end = false;
            f.declared = 0;
        }
    }
    return verdict_of(name, input.shown(), f);
}

bool audio_input::open_wav(const std::string& name, std::string& why)
{
    if (!in.open(name, why)) return false;
    wav = true;
    delivered_bytes = 0;
    if (!read_header(name, why)) return false;
    if (facts.header_verdict() != VOXSIFT_WAV_OK) {
        why = verdict_of(name, in.shown(), facts).line;
        return false;
    }
    // The library's load refuses a file cut short; what is there is still audio.
    if (in.is_file() && facts.held == 0) {
        why = in.shown() + " " + facts.damage();
        return false;
    }
    const std::uint64_t unbounded = std::numeric_limits<std::uint64_t>::max();
    // A file is read as far as it holds samples. A pipe that declares 32000 bytes stops after
    // 32000, so chunks behind the data are not taken for audio; one of open length runs until a
    // read gives nothing.
    remaining_bytes = in.is_file() ? facts.held : facts.to_the_end ? unbounded : facts.declared;
    file_bytes = in.is_file() ? facts.held : 0;
    // The header has just been read, so this position is the first sample byte, from which read_at
    // counts its offsets.
    file_offset = in.get_position();
    return true;
}

bool audio_input::open_raw(const std::string& name, std::string& why)
{
    if (!in.open(name, why)) return false;
    wav = false;
    delivered_bytes = 0;
    // With no header, every byte from offset 0 counts as audio.
    remaining_bytes = in.is_file() ? static_cast<std::uint64_t>(in.get_length()) : std::numeric_limits<std::uint64_t>::max();
    file_bytes = in.is_file() ? remaining_bytes : 0;
    file_offset = 0;
    return true;
}

bool audio_input::open_converted(const std::string& name, std::string& why)
{
    if (!in.open(name, why)) return false;
    wav = false;
    delivered_bytes = 0;
    remaining_bytes = std::numeric_limits<std::uint64_t>::max();
    // Converted bytes have no fixed place in the file, so a file_bytes of 0 makes read_at deliver
    // nothing here.
    file_bytes = 0;
    file_offset = 0;
    converted = std::make_unique<converted_audio>();
    std::string reason;
    bool opened;
    if (in.is_file()) {
        // The callbacks hold this, so the object must stay where it is for as long as converted
        // can call them.
        opened = converted->open_positioned(
            in.get_length(),
            [this](std::int64_t offset, unsigned char* to, std::size_t count) -> long long {
                const std::size_t got = in.read_at(offset, to, count);
                std::string failed;
                // A short read is normal at the end of the file: 1000 bytes of 4096 asked return
                // 1000, and -1 only if check_read reports a failure.
                return got < count && !in.check_read(failed) ? -1 : static_cast<long long>(got);
            },
            reason);
    } else {
        opened = converted->open_stream(
            [this](unsigned char* to, std::size_t count) -> long long {
                // The cap keeps the cast to 32 bits exact: a count of 4294967296 would otherwise
                // become 0 and look like the end of the stream.
                const std::uint32_t got = in.read(to, static_cast<std::uint32_t>(std::min<std::size_t>(count, 1 << 20)));
                std::string failed;
                return got == 0 && !in.check_read(failed) ? -1 : static_cast<long long>(got);
            },
            reason);
    }
    if (opened) return true;
    // The system's reason for a failed read, else libsndfile's.
    if (in.check_read(why)) why = in.shown() + " " + reason;
    return false;
}

// A stream's converted bytes go on as they come; a file's fill what is asked, so that its
// runs are as long as a file's are without the conversion.
std::size_t audio_input::read_converted(unsigned char* buffer, std::size_t count)
{
    // converted_bytes keeps what a call could not place, and converted_at marks how far it is
    // used. If 4000 bytes are asked and each conversion yields 3000, a file gives 3000 and then
    // 1000, leaving 2000 for the next call; a stream returns after the first 3000.
    std::size_t given = 0;
    while (given < count) {
        if (converted_at == converted_bytes.size()) {
            if (given != 0 && !in.is_file()) break;
            if (converted->ended() || !conversion_failure.empty()) break;
            converted_bytes.clear();
            converted_at = 0;
            std::string why;
            if (!converted->read(converted_bytes, why)) {
                // This text is also the flag that stops further conversion, so it must not stay
                // empty after a failure.
                conversion_failure = why.empty() ? "could not be read" : why;
                break;
            }
            // Back to the test, not on to the copy: a successful read may have added no bytes, and
            // then ended() has to be asked again.
            continue;
        }
        const std::size_t step = std::min(count - given, converted_bytes.size() - converted_at);
        std::memcpy(buffer + given, converted_bytes.data() + converted_at, step);
        converted_at += step;
        given += step;
    }
    delivered_bytes += given;
    return given;
}

// Both bounds are byte offsets from the current position, and a later call counts within the range
// already kept. The end is clamped first, then the start to it, so the subtraction cannot wrap: of
// 1000 bytes, the range 1200 to 1500 becomes 1000 to 1000, which is empty.
void audio_input::keep_range(std::uint64_t first, std::uint64_t end)
{
    const std::uint64_t total = remaining_bytes;
    end = std::min(end, total);
    first = std::min(first, end);
    in.seek_position(seek_current, static_cast<std::int64_t>(first));
    remaining_bytes = end - first;
    file_bytes = in.is_file() ? remaining_bytes : 0;
    file_offset = in.get_position();
}

std::size_t audio_input::read(unsigned char* buffer, std::size_t count)
{
    if (converted) return read_converted(buffer, count);
    // The last bound is there because the input takes a 32-bit count; a larger request is met in
    // part, and read_fully asks again.
    const std::size_t asked = static_cast<std::size_t>(
        std::min<std::uint64_t>({count, remaining_bytes, std::numeric_limits<std::uint32_t>::max()}));
    if (asked == 0) return 0;
    const std::uint32_t got = in.read(buffer, static_cast<std::uint32_t>(asked));
    // A read of 0 closes the input for good: later calls return 0 without touching it, and finish
    // finds out whether it was the end or a failure.
    remaining_bytes = got == 0 ? 0 : remaining_bytes - got;
    delivered_bytes += got;
    return got;
}

std::size_t audio_input::read_at(std::uint64_t first, unsigned char* buffer, std::size_t count)
{
    // This test also keeps file_bytes - first from wrapping. With 1000 bytes in the file, a
    // request for 4096 at 900 is cut to 100.
    if (first >= file_bytes) return 0;
    count = static_cast<std::size_t>(std::min<std::uint64_t>(count, file_bytes - first));
    const std::size_t got = in.read_at(file_offset + static_cast<std::int64_t>(first), buffer, count);
    delivered_bytes += got;
    return got;
}

// Joins short reads, as a pipe gives them; a result below count means that read had nothing more
// to give.
std::size_t audio_input::read_fully(unsigned char* buffer, std::size_t count)
{
    std::size_t total = 0;
    while (total < count) {
        const std::size_t got = read(buffer + total, count - total);
        if (got == 0) break;
        total += got;
    }
    return total;
}

bool audio_input::finish(std::string& why) const
{
    // A failed read counts even if audio was delivered before it, so it is asked before
    // delivered_bytes.
    if (!in.check_read(why)) return false;
    if (!conversion_failure.empty()) {
        why = in.shown() + " " + conversion_failure;
        return false;
    }
    if (delivered_bytes != 0) return true;
    if (converted) {
        why = in.shown() + " holds no audio";
    } else if (wav) {
        why = facts.to_the_end ? no_samples_text(in.shown(), facts) : in.shown() + " " + facts.damage();
    } else {
        why = in.shown() + " is empty";
    }
    return false;
}

std::string audio_input::warning() const
{
    if (converted && converted->clipped() != 0)
        return in.shown() + ": " + std::to_string(converted->clipped()) + " of " +
               std::to_string(converted->samples()) +
               " converted samples lay beyond the 16-bit range and were held at its ends";
    if (!wav || facts.to_the_end) return "";
    // A file's length is known from the start (a plot's range may end early on purpose);
    // a pipe's shows at its end.
    wav_facts found = facts;
    // A pipe has to be read out before this is called. If it declared 32000 bytes and only 20000
    // have been delivered, the check below works with 20000 held, whether or not more was still to
    // come.
    if (!in.is_file()) found.held = delivered_bytes.load();
    // With nothing held there is no shortened audio to warn of; finish reports that case as an
    // error.
    if (!found.damaged() || found.held == 0) return "";
    return found.cut_short_warning(in.shown());
}
