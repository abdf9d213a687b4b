#include "server/multimedia/wav_file.h"

#include <cstring>

#include "common/io/stream_base.h"

namespace {

constexpr std::uint32_t FMT_PCM_SIZE = 16;        // the fields every format chunk starts with
constexpr std::uint16_t TAG_EXTENSIBLE = 0xFFFE;
// Extension size, valid bits and channel mask (8 bytes), then the sub-format GUID (16).
constexpr std::uint32_t FMT_EXTENSIBLE_SIZE = FMT_PCM_SIZE + 24;
// The GUID of a sub-format after its first two bytes, which hold the plain format tag.
constexpr unsigned char BASE_GUID_TAIL[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                              0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
constexpr std::uint32_t CANONICAL_HEADER = 44;    // RIFF, WAVE, a 16-byte fmt chunk, data header
constexpr std::int64_t RIFF_SIZE_OFFSET = 4;
constexpr std::int64_t DATA_SIZE_OFFSET = 40;
// The RIFF size counts everything after its own field; it must stay a 32-bit value.
constexpr std::uint32_t MAX_DATA = 0xFFFFFFFFu - (CANONICAL_HEADER - 8) - 1;

std::uint16_t get_u16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }

std::uint32_t get_u32(const unsigned char* p)
{
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

void put_u16(unsigned char* p, std::uint16_t v)
{
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
}

void put_u32(unsigned char* p, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

bool is_tag(const unsigned char* p, const char* tag) { return std::memcmp(p, tag, 4) == 0; }

// A stream's read may deliver less than asked (a file stream makes one system call);
// keep asking until the count is there or the stream has nothing more.
std::uint32_t read_fully(stream_base* stream, void* buffer, std::uint32_t count)
{
    unsigned char* to = static_cast<unsigned char*>(buffer);
    std::uint32_t total = 0;
    while (total < count) {
        const std::uint32_t got = stream->read(to + total, count - total);
        if (got == 0) break;
        total += got;
    }
    return total;
}

std::uint32_t write_fully(stream_base* stream, const void* data, std::uint32_t count)
{
    const unsigned char* from = static_cast<const unsigned char*>(data);
    std::uint32_t total = 0;
    while (total < count) {
        const std::uint32_t put = stream->write(from + total, count - total);
        if (put == 0) break;
        total += put;
    }
    return total;
}

// Skips a chunk's body; false when the stream ends inside it (a header cut short).
bool skip(stream_base* stream, std::int64_t count)
{
    const std::int64_t position = stream->get_position();
    if (count > stream->get_length() - position) return false;
    return stream->seek_position(seek_current, count) == position + count;
}

}  // namespace

wav_file::wav_file()
    : stream(nullptr), mode(mode_idle), data_length(0), data_left(0), header_start(0)
{
}

wav_file::~wav_file()
{
    if (mode == mode_writing) finish_writing();
}

bool wav_file::init_for_reading(stream_base* source)
{
    if (source == nullptr || mode != mode_idle) return false;
    stream = source;
    if (!read_header()) {
        stream = nullptr;
        format = wav_format();
        data_length = 0;
        return false;
    }
    data_left = data_length;
    mode = mode_reading;
    return true;
}

bool wav_file::read_header()
{
    unsigned char riff[12];
    if (read_fully(stream, riff, sizeof riff) != sizeof riff) return false;
    // The RIFF size is not trusted: streaming writers leave it 0 or 0xFFFFFFFF.
    if (!is_tag(riff, "RIFF") || !is_tag(riff + 8, "WAVE")) return false;

    bool have_format = false;
    for (;;) {
        unsigned char chunk[8];
        if (read_fully(stream, chunk, sizeof chunk) != sizeof chunk) return false;
        const std::uint32_t size = get_u32(chunk + 4);
        // Chunk bodies of odd size are followed by a pad byte.
        const std::int64_t padded = static_cast<std::int64_t>(size) + (size & 1);

        if (is_tag(chunk, "data")) {
            if (!have_format) return false;
            data_length = size;
            return true;
        }
        if (is_tag(chunk, "fmt ") && !have_format) {
            unsigned char fields[FMT_PCM_SIZE];
            if (size < FMT_PCM_SIZE || read_fully(stream, fields, FMT_PCM_SIZE) != FMT_PCM_SIZE) return false;
            // The tag as stored: an extensible file reports 0xFFFE, its sub-format is not unpacked.
            format.set_audio_format(get_u16(fields));
            format.set_channel_count(get_u16(fields + 2));
            format.set_sample_rate(get_u32(fields + 4));
            format.set_byte_rate(get_u32(fields + 8));
            format.set_block_align(get_u16(fields + 12));
            format.set_bits_per_sample(get_u16(fields + 14));
            have_format = true;
            std::int64_t read_so_far = FMT_PCM_SIZE;
            if (format.get_audio_format() == TAG_EXTENSIBLE && size >= FMT_EXTENSIBLE_SIZE) {
                unsigned char extension[FMT_EXTENSIBLE_SIZE - FMT_PCM_SIZE];
                if (read_fully(stream, extension, sizeof extension) != sizeof extension) return false;
                const unsigned char* guid = extension + 8;
                if (std::memcmp(guid + 2, BASE_GUID_TAIL, sizeof BASE_GUID_TAIL) == 0) format.sub_format = get_u16(guid);
                read_so_far = FMT_EXTENSIBLE_SIZE;
            }
            if (!skip(stream, padded - read_so_far)) return false;
            continue;
        }
        // LIST, fact, cue, a second fmt and anything else.
        if (!skip(stream, padded)) return false;
    }
}

const wav_format& wav_file::get_wav_format() const { return format; }

std::uint32_t wav_file::get_data_length() const { return data_length; }

std::uint32_t wav_file::read(void* buffer, std::uint32_t count)
{
    if (mode != mode_reading || buffer == nullptr || count == 0) return 0;
    if (count > data_left) count = data_left;
    const std::uint32_t got = read_fully(stream, buffer, count);
    data_left -= got;
    return got;
}

bool wav_file::init_for_writing(stream_base* target, const wav_format* wanted)
{
    if (target == nullptr || wanted == nullptr || mode != mode_idle) return false;
    // A header written over older bytes would leave them behind the samples.
    if (target->get_length() != 0) return false;

    unsigned char header[CANONICAL_HEADER];
    std::memcpy(header, "RIFF", 4);
    put_u32(header + 4, CANONICAL_HEADER - 8);
    std::memcpy(header + 8, "WAVEfmt ", 8);
    put_u32(header + 16, FMT_PCM_SIZE);
    put_u16(header + 20, wanted->audio_format);
    put_u16(header + 22, wanted->channel_count);
    put_u32(header + 24, wanted->sample_rate);
    put_u32(header + 28, wanted->byte_rate);
    put_u16(header + 32, wanted->block_align);
    put_u16(header + 34, wanted->bits_per_sample);
    std::memcpy(header + 36, "data", 4);
    put_u32(header + 40, 0);

    const std::int64_t start = target->get_position();
    if (write_fully(target, header, sizeof header) != sizeof header) return false;
    stream = target;
    format = *wanted;
    header_start = start;
    data_length = 0;
    mode = mode_writing;
    return true;
}

std::uint32_t wav_file::write(const void* data, std::uint32_t count)
{
    if (mode != mode_writing || data == nullptr || count == 0) return 0;
    if (count > MAX_DATA - data_length) count = MAX_DATA - data_length;
    const std::uint32_t put = write_fully(stream, data, count);
    data_length += put;
    return put;
}

void wav_file::finish_writing()
{
    // An odd data chunk is followed by a pad byte that its size does not count.
    const std::uint32_t pad = data_length & 1;
    if (pad != 0) {
        const unsigned char zero = 0;
        stream->seek_position(seek_end, 0);
        write_fully(stream, &zero, 1);
    }
    unsigned char size[4];
    put_u32(size, CANONICAL_HEADER - 8 + data_length + pad);
    if (stream->seek_position(seek_begin, header_start + RIFF_SIZE_OFFSET) == header_start + RIFF_SIZE_OFFSET)
        write_fully(stream, size, sizeof size);
    put_u32(size, data_length);
    if (stream->seek_position(seek_begin, header_start + DATA_SIZE_OFFSET) == header_start + DATA_SIZE_OFFSET)
        write_fully(stream, size, sizeof size);
    stream->seek_position(seek_end, 0);
    mode = mode_idle;
    stream = nullptr;
}
