#include "analysis/kit/growing_wav.h"

#include "analysis/kit/output_file.h"
#include "analysis/kit/wav_writer.h"

namespace {

// The canonical header the WAV library writes: the RIFF size at 4, the data size at 40.
constexpr std::int64_t RIFF_SIZE_OFFSET = 4;
constexpr std::int64_t DATA_SIZE_OFFSET = 40;
constexpr std::uint64_t HEADER_BYTES = 44;
// The RIFF size is 32-bit and counts 36 header bytes and a pad byte besides the samples.
constexpr std::uint64_t MAX_SAMPLE_BYTES = 0xFFFFFFFFull - 37;

void put_u32(unsigned char* at, std::uint64_t value)
{
    for (int i = 0; i < 4; ++i) at[i] = static_cast<unsigned char>(value >> (8 * i));
}

}  // namespace

bool growing_wav::start(output_file& output, std::string& why)
{
    out = &output;
    written = 0;
    // The library's own header for no samples, whose sizes settle rewrites.
    return write_wav(output, nullptr, 0, why);
}

bool growing_wav::append(const unsigned char* pcm, std::size_t size, std::string& why)
{
    if (written + size > MAX_SAMPLE_BYTES) {
        why = "the audio is too large for one WAV file (4 GiB less its header at most)";
        return false;
    }
    if (!out->write(pcm, size)) {
        why = out->write_failure();
        return false;
    }
    written += size;
    return true;
}

bool growing_wav::settle(std::string& why)
{
    unsigned char riff[4], data[4];
    put_u32(riff, HEADER_BYTES - 8 + written);
    put_u32(data, written);
    // Flushed before the sizes that count the samples, and the sizes flushed in turn.
    const bool ok = out->flush() && out->seek_to(RIFF_SIZE_OFFSET) && out->write(riff, 4) &&
                    out->seek_to(DATA_SIZE_OFFSET) && out->write(data, 4) && out->seek_to_end() && out->flush();
    if (!ok) why = out->write_failure();
    return ok;
}
