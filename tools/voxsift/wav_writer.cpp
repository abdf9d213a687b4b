/*
 * Writes PCM samples as a WAV file, to a named file or to standard output. For a named file the
 * library creates the file itself. Standard output may be a pipe, where sizes cannot be filled in
 * afterwards, so there the WAV file is built in memory and then copied out in blocks. The
 * write_wav that takes a name adds opening and committing around the other one, and
 * save_recording_elsewhere uses it for the folders it tries.
 */
#include "tools/voxsift/wav_writer.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <vector>

#include "analysis/exports/voxsift.h"
#include "common/io/memory_stream.h"
#include "server/multimedia/wav_file.h"
#include "server/multimedia/wav_format.h"
#include "tools/voxsift/input_file.h"
#include "tools/voxsift/output_file.h"

namespace {

// The RIFF size is 32-bit and counts 36 header bytes and a pad byte besides the samples.
constexpr std::size_t MAX_SAMPLE_BYTES = 0xFFFFFFFFull - 37;

bool wav_to_standard_output(output_file& out, const unsigned char* pcm, std::size_t size, std::string& why)
{
    memory_stream memory(1 << 20);
    {
        wav_format format;
        // The analysis format, as save_memory_to_wav writes it.
        format.set_audio_format(1);
        format.set_bits_per_sample(8 * VOXSIFT_BYTES_PER_SAMPLE);
        format.set_block_align(VOXSIFT_BYTES_PER_SAMPLE);
        format.set_byte_rate(1000 * VOXSIFT_BYTES_PER_MS);
        format.set_channel_count(1);
        format.set_sample_rate(VOXSIFT_SAMPLE_RATE);
        wav_file wav;
        // The casts to 32 bits lose nothing, because write_wav has already refused sizes above
        // MAX_SAMPLE_BYTES.
        if (!wav.init_for_writing(&memory, &format) ||
            wav.write(pcm, static_cast<std::uint32_t>(size)) != static_cast<std::uint32_t>(size)) {
            why = "could not make the WAV file in memory";
            return false;
        }
    }  // the WAV library settles the sizes here
    // This has to follow the block above: the header is complete only once wav has been destroyed.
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

bool probe_output_file(const std::string& name, bool& created, std::string& why)
{
    created = false;
    if (output_file::is_standard_output(name)) return true;
    if (const std::string problem = input_file::not_a_file(name); !problem.empty()) {
        why = problem;
        return false;
    }
    std::error_code ec;
    // Asked before fopen, which creates a missing file and would make it look as if it had been
    // there all along.
    const bool existed = std::filesystem::exists(name, ec);
    // Appending creates a missing file and leaves an existing one whole.
    std::FILE* file = std::fopen(name.c_str(), "ab");
    if (file == nullptr) {
        why = "could not create '" + name + "' (" + std::strerror(errno) + ")";
        return false;
    }
    std::fclose(file);
    created = !existed;
    return true;
}

bool write_wav(output_file& out, const unsigned char* pcm, std::size_t size, std::string& why)
{
    if (size > MAX_SAMPLE_BYTES) {
        why = "the audio is too large for one WAV file (4 GiB less its header at most)";
        return false;
    }
    if (out.get() == stdout) return wav_to_standard_output(out, pcm, size, why);
    // The library makes the file itself, by name.
    const std::string path = out.hand_over();
    if (save_memory_to_wav(pcm, static_cast<unsigned int>(size), path.c_str()) != 1) {
        why = "could not write " + out.shown();
        return false;
    }
    return true;
}

bool write_wav(const std::string& name, const unsigned char* pcm, std::size_t size, std::string& why)
{
    output_file out;
    std::string reason;
    // The chain stops at the first failure, so a file whose write failed is not committed.
    if (out.open(name, reason) && write_wav(out, pcm, size, reason) && out.commit(reason)) return true;
    // Only the size limit passes its own sentence on; other failures get a general one with the
    // file's name.
    why = size > MAX_SAMPLE_BYTES ? reason : "could not write '" + name + "'";
    return false;
}

// Tries the current folder, then the temporary one, and returns the path written, or an empty
// string if neither worked. A file that already has the name is passed over, not replaced.
std::string save_recording_elsewhere(const unsigned char* pcm, std::size_t size)
{
    char stamp[32];
    const std::time_t now = std::time(nullptr);
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", std::localtime(&now));
    const std::string name = std::string("voxsift-recording-") + stamp + ".wav";
    std::error_code ec;
    const std::filesystem::path folders[] = {".", std::filesystem::temp_directory_path(ec)};
    for (const std::filesystem::path& folder : folders) {
        // temp_directory_path returns an empty path on failure, and joining the name to that would
        // mean the current folder again.
        if (folder.empty()) continue;
        const std::string path = (folder / name).string();
        std::string why;
        if (!std::filesystem::exists(path, ec) && write_wav(path, pcm, size, why)) return path;
    }
    return "";
}
