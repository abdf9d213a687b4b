// Feeds arbitrary bytes to the WAV reader through a memory stream. Beyond crashes it
// checks that the reader never delivers more than the data chunk or the stream holds,
// and that what it read survives a write and a second read unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "common/io/memory_stream.h"
#include "server/multimedia/wav_file.h"
#include "server/multimedia/wav_format.h"

namespace {

void require(bool condition)
{
    if (!condition) std::abort();
}

std::vector<unsigned char> read_samples(wav_file& wav, std::int64_t available)
{
    std::vector<unsigned char> out;
    unsigned char chunk[1000];
    for (;;) {
        const std::uint32_t got = wav.read(chunk, sizeof chunk);
        require(got <= sizeof chunk);
        if (got == 0) break;
        out.insert(out.end(), chunk, chunk + got);
    }
    require(out.size() <= wav.get_data_length());
    require(static_cast<std::int64_t>(out.size()) <= available);
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > 0xFFFFFFFFu) return 0;
    // Small blocks make the reader cross block edges often.
    memory_stream in(61);
    if (size > 0) require(in.write(data, static_cast<std::uint32_t>(size)) == size);
    in.seek_position(seek_begin, 0);

    wav_file reader;
    if (!reader.init_for_reading(&in)) return 0;
    const std::int64_t available = in.get_length() - in.get_position();
    const std::vector<unsigned char> samples = read_samples(reader, available);

    memory_stream copy(61);
    {
        wav_file writer;
        require(writer.init_for_writing(&copy, &reader.get_wav_format()));
        if (!samples.empty())
            require(writer.write(samples.data(), static_cast<std::uint32_t>(samples.size())) == samples.size());
    }
    copy.seek_position(seek_begin, 0);
    wav_file again;
    require(again.init_for_reading(&copy));
    require(again.get_data_length() == samples.size());
    require(again.get_wav_format().get_audio_format() == reader.get_wav_format().get_audio_format());
    require(again.get_wav_format().get_sample_rate() == reader.get_wav_format().get_sample_rate());
    require(read_samples(again, copy.get_length()) == samples);
    return 0;
}
