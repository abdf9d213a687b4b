#include "tools/voxsift/audio_input.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>

#include "analysis/exports/voxsift.h"
#include "common/io/file_stream.h"
#include "server/multimedia/wav_file.h"
#include "server/multimedia/wav_format.h"

namespace {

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

std::string format_text(const wav_format& f)
{
    return std::to_string(f.get_sample_rate()) + " Hz " + channels_text(f.get_channel_count()) + " " +
           std::to_string(f.get_bits_per_sample()) + "-bit " + encoding_text(f.get_audio_format());
}

const char* const WANTED = "8000 Hz mono 16-bit PCM";

}  // namespace

bool read_raw_file(const std::string& name, std::vector<unsigned char>& data, std::string& why)
{
    if (name == "-") {
        data.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
        if (std::cin.bad()) {
            why = "could not read standard input";
            return false;
        }
        return true;
    }
    std::ifstream in(name, std::ios::binary);
    if (!in) {
        why = "could not open '" + name + "': " + std::strerror(errno);
        return false;
    }
    data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (in.bad()) {
        why = "could not read '" + name + "': " + std::strerror(errno);
        return false;
    }
    return true;
}

std::string describe_wav_check(const std::string& name, int code)
{
    // The check gives only a code; read the header again to say what the file holds.
    file_stream stream;
    if (!stream.open(name)) return "refused: '" + name + "' could not be opened (" + std::strerror(errno) + ")";
    wav_file wav;
    if (!wav.init_for_reading(&stream))
        return "refused: '" + name + "' is not a RIFF WAVE file that can be read (a " + WANTED + " WAV file is needed)";
    const wav_format& f = wav.get_wav_format();
    if (code == 0) {
        char seconds[32];
        std::snprintf(seconds, sizeof seconds, "%.2f", wav.get_data_length() / 16000.0);
        return std::string("ok: ") + format_text(f) + ", " + seconds + " s";
    }
    if (wav.get_data_length() == 0) return "refused: '" + name + "' is " + format_text(f) + " but holds no samples";
    std::string hint = "sox '" + name + "' -r 8000 -c 1 -b 16";
    if (f.get_audio_format() != 1) hint += " -e signed-integer";
    return "refused (" + std::to_string(code) + "): '" + name + "' is " + format_text(f) + ", the analysis needs " +
           WANTED + "; convert it with: " + hint + " OUT.wav";
}

bool load_wav_samples(const std::string& name, std::vector<unsigned char>& pcm, std::string& why)
{
    const int code = check_wav_file(name.c_str());
    if (code != 0) {
        why = describe_wav_check(name, code);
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

bool compute_features(const std::vector<unsigned char>& pcm, unsigned int features, unsigned int frame_ms,
                      feature_table& table, std::string& why)
{
    const unsigned long long frame_bytes = 16ull * frame_ms;
    if (pcm.size() <= frame_bytes) {
        why = "the input holds " + std::to_string(pcm.size()) + " bytes, too short for one " +
              std::to_string(frame_ms) + " ms frame (more than " + std::to_string(frame_bytes) + " bytes are needed)";
        return false;
    }
    if (pcm.size() > 0xFFFFFFFFull) {
        why = "the input is larger than 4 GiB, which the analysis cannot take";
        return false;
    }
    table.frames = static_cast<std::size_t>((pcm.size() - 1) / frame_bytes);
    table.features = features;
    table.values.assign(table.frames * features, 0.0);
    unsigned int count = 0;
    if (analyze_mem_to_mem(pcm.data(), static_cast<unsigned int>(pcm.size()), features, frame_ms, table.values.data(),
                           &count) != 1) {
        why = "the analysis failed";
        return false;
    }
    return true;
}
