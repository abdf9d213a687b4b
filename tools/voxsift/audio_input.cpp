#include "tools/voxsift/audio_input.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <thread>

#include "analysis/exports/voxsift.h"
#include "common/io/file_stream.h"
#include "server/multimedia/wav_file.h"
#include "server/multimedia/wav_format.h"
#include "tools/voxsift/input_file.h"
#include "tools/voxsift/side_by_side.h"

namespace {

constexpr double BYTES_PER_SECOND = 1000.0 * VOXSIFT_BYTES_PER_MS;
// Below this many frames a run is not worth a thread of its own.
constexpr std::size_t FRAMES_PER_THREAD = 1024;

std::string channels_text(unsigned int channels)
{
    if (channels == 1) return "mono";
    if (channels == 2) return "stereo";
    return std::to_string(channels) + " channels";
}

std::string encoding_text(unsigned int tag)
{
    switch (tag) {
    case 1: return "PCM";
    case 3: return "IEEE float";
    case 6: return "A-law";
    case 7: return "mu-law";
    case 0xFFFE: return "WAVE_FORMAT_EXTENSIBLE";
    default: return "format tag " + std::to_string(tag);
    }
}

std::string format_text(const wav_facts& f)
{
    return std::to_string(f.rate) + " Hz " + channels_text(f.channels) + " " + std::to_string(f.bits) + "-bit " +
           encoding_text(f.tag);
}

std::string seconds_text(double bytes)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", bytes / BYTES_PER_SECOND);
    return text;
}

const char* const WANTED = "8000 Hz mono 16-bit PCM";

std::string damage_text(const std::string& name, const wav_facts& f)
{
    return "'" + name + "' declares " + seconds_text(f.declared) + " s of audio, holds " +
           seconds_text(static_cast<double>(f.held)) + " s";
}

// What is present of the data chunk, read through the WAV library itself.
bool read_present_samples(const std::string& name, const wav_facts& facts, std::vector<unsigned char>& pcm)
{
    file_stream stream;
    if (!stream.open(name)) return false;
    wav_file wav;
    if (!wav.init_for_reading(&stream)) return false;
    pcm.resize(static_cast<std::size_t>(facts.held));
    pcm.resize(wav.read(pcm.data(), static_cast<std::uint32_t>(pcm.size())));
    return !pcm.empty();
}

}  // namespace

bool read_wav_facts(const std::string& name, wav_facts& facts)
{
    file_stream stream;
    if (!stream.open(name)) return false;
    wav_file wav;
    if (!wav.init_for_reading(&stream)) return false;
    const wav_format& f = wav.get_wav_format();
    facts.tag = f.get_audio_format();
    facts.channels = f.get_channel_count();
    facts.bits = f.get_bits_per_sample();
    facts.rate = f.get_sample_rate();
    facts.declared = wav.get_data_length();
    const std::int64_t left = stream.get_length() - stream.get_position();
    facts.held = std::min<std::uint64_t>(facts.declared, left > 0 ? static_cast<std::uint64_t>(left) : 0);
    return true;
}

wav_verdict judge_wav_file(const std::string& name)
{
    std::string why;
    if (!check_input_file(name, why)) return {"refused: " + why, 1};
    const int code = check_wav_file(name.c_str());
    // The check gives only a code; read the header again to say what the file holds.
    wav_facts f;
    if (!read_wav_facts(name, f))
        return {"refused: '" + name + "' is not a RIFF WAVE file that can be read (a " + WANTED + " WAV file is needed)",
                code == VOXSIFT_WAV_OK ? VOXSIFT_WAV_UNREADABLE : code};
    if (code == VOXSIFT_WAV_OK) {
        if (f.damaged()) return {"damaged: " + damage_text(name, f), 6};
        return {"ok: " + format_text(f) + ", " + seconds_text(f.declared) + " s", 0};
    }
    if (f.declared == 0) return {"refused: '" + name + "' is " + format_text(f) + " but holds no samples", code};
    std::string hint = "sox '" + name + "' -r 8000 -c 1 -b 16";
    if (f.tag != 1) hint += " -e signed-integer";
    return {"refused (" + std::to_string(code) + "): '" + name + "' is " + format_text(f) + ", the analysis needs " +
                WANTED + "; convert it with: " + hint + " OUT.wav",
            code};
}

bool load_wav_samples(const std::string& name, std::vector<unsigned char>& pcm, std::string& warning,
                      std::string& why)
{
    warning.clear();
    if (!check_input_file(name, why)) return false;
    const wav_verdict verdict = judge_wav_file(name);
    wav_facts facts;
    if (verdict.status == 6 && read_wav_facts(name, facts)) {
        // The library's load refuses a file cut short; what is there is still audio.
        if (facts.held == 0) {
            why = damage_text(name, facts);
            return false;
        }
        if (!read_present_samples(name, facts, pcm)) {
            why = "'" + name + "' could not be read";
            return false;
        }
        warning = damage_text(name, facts) + "; analysing the " + seconds_text(static_cast<double>(pcm.size())) +
                  " s present";
        return true;
    }
    if (verdict.status != 0) {
        why = verdict.line;
        return false;
    }
    unsigned int size = 0;
    std::unique_ptr<void, void (*)(void*)> buffer(load_wav_file_to_mem(name.c_str(), &size), memory_free);
    if (!buffer) {
        why = "could not load the samples of '" + name + "': the file is damaged or memory ran out";
        return false;
    }
    const unsigned char* p = static_cast<const unsigned char*>(buffer.get());
    pcm.assign(p, p + size);
    return true;
}

std::string filter_count_warning(unsigned int features, unsigned int frame_ms)
{
    const unsigned long long bins = 4ull * frame_ms;  // half of the 8 * frame_ms samples of a frame
    if (features <= bins) return "";
    return std::to_string(features) + " filters are more than the " + std::to_string(bins) + " frequency bins of a " +
           std::to_string(frame_ms) + " ms frame can separate; many values will be the same or 0";
}

bool compute_features(const std::vector<unsigned char>& pcm, const std::string& source, unsigned int features,
                      unsigned int frame_ms, unsigned int threads, feature_table& table, std::string& why)
{
    const std::uint64_t frame_bytes = std::uint64_t{VOXSIFT_BYTES_PER_MS} * frame_ms;
    if (pcm.size() <= frame_bytes) {
        why = source + " holds " + std::to_string(pcm.size()) + " bytes, too short for one " +
              std::to_string(frame_ms) + " ms frame (more than " + std::to_string(frame_bytes) + " bytes are needed)";
        return false;
    }
    // Where size_t has 32 bits the limit cannot be passed; the check stays for 64-bit builds.
    const std::uint64_t size = pcm.size();
    if (size > 0xFFFFFFFFull) {
        why = source + " is larger than 4 GiB, which the analysis cannot take";
        return false;
    }
    const std::size_t frames = static_cast<std::size_t>((pcm.size() - 1) / frame_bytes);
    table.frames = frames;
    table.features = features;
    table.values.assign(frames * features, 0.0);

    if (threads == 0) {
        const unsigned int cores = std::max(1u, std::thread::hardware_concurrency());
        threads = static_cast<unsigned int>(std::min<std::size_t>(cores, std::max<std::size_t>(1, frames / FRAMES_PER_THREAD)));
    }
    const std::size_t runs = std::min<std::size_t>(threads, frames);

    // Runs of whole frames, each handed one byte more than its frames, so that the frame
    // rule of the analysis takes exactly those frames; frames are independent, so the
    // joined result is the one of a single call.
    std::vector<int> results(runs, 0);
    auto analyse_run = [&](std::size_t r) {
        const std::size_t first = frames * r / runs, last = frames * (r + 1) / runs;
        const std::size_t offset = first * frame_bytes;
        const std::size_t length = (last - first) * frame_bytes + 1;
        unsigned int count = 0;
        results[r] = analyze_mem_to_mem(pcm.data() + offset, static_cast<unsigned int>(length), features, frame_ms,
                                        table.values.data() + first * features, &count);
    };
    run_side_by_side(runs, analyse_run);
    if (std::find(results.begin(), results.end(), 0) != results.end()) {
        why = "the analysis of " + source + " failed";
        return false;
    }
    return true;
}
