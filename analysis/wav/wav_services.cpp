#include "analysis/wav/wav_services.h"

#include <cstdint>
#include <memory>
#include <new>

#include "analysis/exports/voxsift.h"
#include "common/io/file_stream.h"
#include "common/log/log_guard.h"
#include "server/multimedia/wav_file.h"
#include "server/multimedia/wav_format.h"

// Every function below declares its file_stream first, then its wav_format, then its
// wav_file, so that they are released in the opposite order on every path: the
// wav_file settles the header while the stream is still open.

namespace {

// These four values are compared with the header when reading and written into it by save(), so
// changing one affects both directions.
constexpr std::uint16_t PCM_TAG = 1;
constexpr std::uint16_t CHANNELS = 1;
constexpr std::uint16_t BITS = 16;
constexpr std::uint32_t RATE = 8000;

// The load's own format check: its order and texts differ from those of check_wav_file.
bool check_wav_format(const wav_format& format)
{
    // The fields are held as unsigned int because the log's %u takes its argument through a format
    // string.
    const unsigned int tag = format.get_audio_format();
    const unsigned int channels = format.get_channel_count();
    const unsigned int bits = format.get_bits_per_sample();
    const unsigned int rate = format.get_sample_rate();
    // The first mismatch ends the test, so one reason is logged per file. A PCM file with two
    // channels and 8 bits is logged here for its channel count, while check() gives
    // VOXSIFT_WAV_BAD_BITS for the same file if it has data.
    if (tag != PCM_TAG) {
        if (i_log* log = general_log()) log->error("voxsift_engine.check_wav_format -- unsupported audio-format: %u", tag);
        return false;
    }
    if (channels != CHANNELS) {
        if (i_log* log = general_log()) log->error("voxsift_engine.check_wav_format -- unsupported channel count: %u", channels);
        return false;
    }
    if (bits != BITS) {
        if (i_log* log = general_log()) log->error("voxsift_engine.check_wav_format -- unsupported bit count: %u", bits);
        return false;
    }
    if (rate != RATE) {
        if (i_log* log = general_log()) log->error("voxsift_engine.check_wav_format -- unsupported samplerate: %u", rate);
        return false;
    }
    return true;
}

// check_wav_file's message for its code: the value found that does not suit, or "ok".
void report_mismatch(int code, const wav_format& format)
{
    i_log* log = general_log();
    if (log == nullptr) return;
    switch (code) {
    case VOXSIFT_WAV_UNREADABLE: log->error("%s", "voxsift_engine.check_wav_file -- empty data"); break;
    case VOXSIFT_WAV_BAD_BITS:
        log->error("voxsift_engine.check_wav_file -- unsupported bit count: %u",
                   static_cast<unsigned int>(format.get_bits_per_sample()));
        break;
    case VOXSIFT_WAV_BAD_CHANNELS:
        log->error("voxsift_engine.check_wav_file -- unsupported channel count: %u",
                   static_cast<unsigned int>(format.get_channel_count()));
        break;
    case VOXSIFT_WAV_BAD_FORMAT:
        log->error("voxsift_engine.check_wav_file -- unsupported audio-format: %u",
                   static_cast<unsigned int>(format.get_audio_format()));
        break;
    case VOXSIFT_WAV_BAD_RATE:
        log->error("voxsift_engine.check_wav_file -- unsupported samplerate: %u",
                   static_cast<unsigned int>(format.get_sample_rate()));
        break;
    case VOXSIFT_WAV_OK: log->write("voxsift_engine.check_wav_file -- ok"); break;
    default: break;
    }
}

}  // namespace

int wav_services::verdict(bool holds_samples, const wav_format& format)
{
    if (!holds_samples) return VOXSIFT_WAV_UNREADABLE;
    if (format.get_bits_per_sample() != BITS) return VOXSIFT_WAV_BAD_BITS;
    if (format.get_channel_count() != CHANNELS) return VOXSIFT_WAV_BAD_CHANNELS;
    if (format.get_audio_format() != PCM_TAG) return VOXSIFT_WAV_BAD_FORMAT;
    if (format.get_sample_rate() != RATE) return VOXSIFT_WAV_BAD_RATE;
    return VOXSIFT_WAV_OK;
}

int wav_services::check(const char* filename)
{
    if (i_log* log = general_log()) log->write("voxsift_engine.check_wav_file -- filename = '%s'", filename);

    file_stream stream;
    if (!stream.open(filename)) {
        report_error("voxsift_engine.check_wav_file -- file_stream.open() failed");
        return VOXSIFT_WAV_UNREADABLE;
    }
    wav_file wav;
    if (!wav.init_for_reading(&stream)) {
        report_error("voxsift_engine.check_wav_file -- wav_file.init_for_reading() failed");
        return VOXSIFT_WAV_UNREADABLE;
    }
    const wav_format& format = wav.get_wav_format();
    const int code = verdict(wav.get_data_length() != 0, format);
    report_mismatch(code, format);
    return code;
}

void* wav_services::load(const char* filename, unsigned int* size)
{
    if (i_log* log = general_log()) log->write("voxsift_engine.load_wav_file_to_mem -- filename = '%s'", filename);

    file_stream stream;
    if (!stream.open(filename)) {
        report_error("voxsift_engine.load_wav_file_to_mem -- file_stream.open() failed");
        return nullptr;
    }
    wav_file wav;
    if (!wav.init_for_reading(&stream)) {
        report_error("voxsift_engine.load_wav_file_to_mem -- wav_file.init_for_reading() failed");
        return nullptr;
    }
    if (!check_wav_format(wav.get_wav_format())) {
        report_error("voxsift_engine.load_wav_file_to_mem -- check_wav_format() failed.");
        return nullptr;
    }
    const std::uint32_t length = wav.get_data_length();
    // *size stays untouched on this return and the earlier ones, but a failed read further down
    // leaves it set. Success therefore shows in the returned pointer, not in *size.
    if (length == 0) {
        report_error("voxsift_engine.load_wav_file_to_mem -- empty data");
        return nullptr;
    }
    *size = length;

    // A damaged header may declare up to 4 GB: never ask for more than the file can
    // still deliver, and fail such a length as the short read it would become.
    // A length that memory cannot hold fails the same way.
    const std::int64_t available = stream.get_length() - stream.get_position();
    // The comparison is made in signed 64 bits, so a negative remainder also refuses the length.
    // With 1,000 bytes left and a declared length of 4,000,000,000, nothing is allocated, buffer
    // is null and the test below stops before calling read().
    std::unique_ptr<unsigned char[]> buffer(length <= available ? new (std::nothrow) unsigned char[length] : nullptr);
    if (buffer == nullptr || wav.read(buffer.get(), length) < length) {
        report_error("voxsift_engine.load_wav_file_to_mem -- wav_file.read() failed.");
        return nullptr;
    }
    // Logged before release(), after which buffer.get() would be null.
    if (i_log* log = general_log())
        log->write("voxsift_engine.load_wav_file_to_mem -- ok, ptr = 0x%p, size = %u",
                   static_cast<void*>(buffer.get()), length);
    // Ownership passes to the caller only here; on a failed read the unique_ptr frees the memory
    // itself.
    return buffer.release();
}

int wav_services::save(const void* buf, unsigned int buflen, const char* filename)
{
    file_stream stream;
    // The apostrophes closing the next three texts are the messages' own.
    if (!stream.create(filename)) {
        report_error("voxsift_engine.save_memory_to_wav -- file_stream.create() failed'");
        return 0;
    }
    wav_format format;
    format.set_audio_format(PCM_TAG);
    format.set_bits_per_sample(BITS);
    // Block align is channels times bytes per sample, 1 * 16 / 8 = 2, and byte rate is 8000 * 2 =
    // 16000. Both are literals, so they must be changed along with CHANNELS, BITS or RATE.
    format.set_block_align(2);
    format.set_byte_rate(16000);
    format.set_channel_count(CHANNELS);
    format.set_sample_rate(RATE);

    wav_file wav;
    if (!wav.init_for_writing(&stream, &format)) {
        report_error("voxsift_engine.save_memory_to_wav -- wav_file.init_for_writing() failed'");
        return 0;
    }
    // A short write counts as failure. With buflen 0 this comparison cannot be true, so the result
    // is 1.
    if (wav.write(buf, buflen) < buflen) {
        report_error("voxsift_engine.save_memory_to_wav -- wav_file.write() failed'");
        return 0;
    }
    return 1;
}
