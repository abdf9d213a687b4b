#include "analysis/kit/wav_writer.h"

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <vector>

#include "analysis/exports/voxsift.h"
#include "analysis/kit/input_file.h"
#include "analysis/kit/output_file.h"
#include "analysis/kit/output_file_stream.h"
#include "common/io/memory_stream.h"
#include "server/multimedia/wav_file.h"
#include "server/multimedia/wav_format.h"

namespace {

// The RIFF size is 32-bit and counts 36 header bytes and a pad byte besides the samples.
constexpr std::size_t MAX_SAMPLE_BYTES = 0xFFFFFFFFull - 37;

// The analysis format, as save_memory_to_wav writes it.
wav_format analysis_format()
{
    wav_format format;
    format.set_audio_format(1);
    format.set_bits_per_sample(8 * VOXSIFT_BYTES_PER_SAMPLE);
    format.set_block_align(VOXSIFT_BYTES_PER_SAMPLE);
    format.set_byte_rate(1000 * VOXSIFT_BYTES_PER_MS);
    format.set_channel_count(1);
    format.set_sample_rate(VOXSIFT_SAMPLE_RATE);
    return format;
}

// The WAV library writes the file as save_memory_to_wav has it write one; false when it
// took fewer bytes than it was given.
bool write_through_library(stream_base& stream, const unsigned char* pcm, std::size_t size)
{
    const wav_format format = analysis_format();
    wav_file wav;
    const auto count = static_cast<std::uint32_t>(size);
    // `wav` settles the header's sizes as it goes, after this.
    return wav.init_for_writing(&stream, &format) && wav.write(pcm, count) == count;
}

// An output that cannot go back (standard output, a pipe, a device) gets the file made in
// memory first, since the header's sizes are settled at the end.
bool write_through_memory(output_file& out, const unsigned char* pcm, std::size_t size, std::string& why)
{
    memory_stream memory(1 << 20);
    if (!write_through_library(memory, pcm, size)) {
        why = "could not make the WAV file in memory";
        return false;
    }
    memory.seek_position(seek_begin, 0);
    std::vector<unsigned char> block(1 << 20);
    std::uint32_t got;
    while ((got = memory.read(block.data(), static_cast<std::uint32_t>(block.size()))) != 0) {
        if (!out.write(block.data(), got)) {
            why = out.write_failure();
            return false;
        }
    }
    return true;
}

}  // namespace

bool open_wav_output(output_file& out, const std::string& name, std::string& why)
{
    if (!output_file::is_standard_output(name)) {
        if (const std::string problem = input_file::not_a_file(name); !problem.empty()) {
            why = problem;
            return false;
        }
    }
    return out.open(name, why);
}

bool write_wav(output_file& out, const unsigned char* pcm, std::size_t size, std::string& why)
{
    if (size > MAX_SAMPLE_BYTES) {
        why = "the audio is too large for one WAV file (4 GiB less its header at most)";
        return false;
    }
    if (!out.can_rewrite()) return write_through_memory(out, pcm, size, why);
    output_file_stream stream(out);
    const bool whole = write_through_library(stream, pcm, size);
    why = out.write_failure();
    if (whole && why.empty()) return true;
    if (why.empty()) why = "could not write " + out.shown();
    return false;
}

bool write_wav(const std::string& name, const unsigned char* pcm, std::size_t size, std::string& why)
{
    output_file out;
    return out.open(name, why) && write_wav(out, pcm, size, why) && out.commit(why);
}

std::string save_recording_elsewhere(const unsigned char* pcm, std::size_t size)
{
    char stamp[32];
    const std::time_t now = std::time(nullptr);
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", std::localtime(&now));
    const std::string name = std::string("voxsift-recording-") + stamp + ".wav";
    std::error_code ec;
    const std::filesystem::path folders[] = {".", std::filesystem::temp_directory_path(ec)};
    for (const std::filesystem::path& folder : folders) {
        if (folder.empty()) continue;
        const std::string path = (folder / name).string();
        std::string why;
        if (!std::filesystem::exists(path, ec) && write_wav(path, pcm, size, why)) return path;
    }
    return "";
}
