// Reading any audio libsndfile takes, mixed down to one channel.
#include "analysis/kit/features/sound_source.h"

#include <sndfile.h>

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace {

// libsndfile's sentences begin with a capital and end with a stop; ours take them inside.
std::string reason(SNDFILE* file)
{
    // With a null file libsndfile tells of the last open that failed, which is how opened() asks.
    std::string text = sf_strerror(file);
    while (!text.empty() && (text.back() == '.' || text.back() == '\n' || text.back() == ' ')) text.pop_back();
    // The cast to unsigned char is needed because tolower is undefined for negative values other
    // than EOF, which a plain char may hold.
    if (!text.empty()) text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
    return text.empty() ? "an unknown failure" : text;
}

std::string format_name(int format)
{
    SF_FORMAT_INFO info{};
    info.format = format;
    // The question is about the library's own tables and not about an open file, so the handle may
    // be null.
    if (sf_command(nullptr, SFC_GET_FORMAT_INFO, &info, sizeof info) != 0 || info.name == nullptr) return "unknown";
    return info.name;
}

}  // namespace

sound_source::~sound_source()
{
    // Members are destroyed only after this body, so the stream or the bytes still stand if
    // libsndfile calls back while closing.
    if (file) sf_close(file);
}

bool sound_source::open_file(const std::string& path, std::string& why)
{
    // libsndfile wants the format field at 0 when it is to find the format of a file itself.
    SF_INFO info{};
    file = sf_open(path.c_str(), SFM_READ, &info);
    return opened(&info, why);
}

bool sound_source::open_stream(byte_stream_window::reader read_bytes, std::string& why)
{
    // Held by pointer because libsndfile keeps the address as its user data for every later
    // callback; the window must not move or go before the file is closed.
    stream = std::make_unique<byte_stream_window>(std::move(read_bytes));
    SF_VIRTUAL_IO io{};
    io.get_filelen = [](void* self) -> sf_count_t { return static_cast<byte_stream_window*>(self)->length(); };
    io.seek = [](sf_count_t offset, int whence, void* self) -> sf_count_t {
        return static_cast<byte_stream_window*>(self)->seek(offset, whence);
    };
    io.read = [](void* to, sf_count_t count, void* self) -> sf_count_t {
        const std::int64_t got = static_cast<byte_stream_window*>(self)->read(to, count);
        return got < 0 ? 0 : got;  // libsndfile takes a short read for the end; failed() tells them apart
    };
    io.tell = [](void* self) -> sf_count_t { return static_cast<byte_stream_window*>(self)->tell(); };
    SF_INFO info{};
    file = sf_open_virtual(&io, SFM_READ, &info, stream.get());
    stream->opened();
    // Tested ahead of opened(), which would blame the audio format for bytes that never came.
    if (!file && stream->failed()) {
        why = "could not be read";
        return false;
    }
    return opened(&info, why);
}

bool sound_source::open_positioned(std::int64_t length, positioned_reader read_at, std::string& why)
{
    bytes = std::make_unique<positioned>();
    bytes->length = length;
    bytes->read_at = std::move(read_at);
    SF_VIRTUAL_IO io{};
    io.get_filelen = [](void* self) -> sf_count_t { return static_cast<positioned*>(self)->length; };
    io.seek = [](sf_count_t offset, int whence, void* self) -> sf_count_t {
        positioned& p = *static_cast<positioned*>(self);
        // Whatever is neither SEEK_SET nor SEEK_CUR counts from the end: offset -100 in 1000 bytes
        // leads to 900.
        const sf_count_t from = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? p.position : p.length;
        // A target before byte 0 is refused and the position stays. One past the end is accepted,
        // and the next read there gives 0 bytes.
        if (offset < -from) return -1;
        p.position = from + offset;
        return p.position;
    };
    io.read = [](void* to, sf_count_t count, void* self) -> sf_count_t {
        positioned& p = *static_cast<positioned*>(self);
        if (count <= 0 || p.position >= p.length) return 0;
        const long long got = p.read_at(p.position, static_cast<unsigned char*>(to), static_cast<std::size_t>(count));
        if (got < 0) {
            p.failed = true;
            return 0;  // as a short read: read_mono tells the failure apart
        }
        // Moves by what was read and not by what was asked, so a short read leaves the position
        // right for the next one.
        p.position += got;
        return got;
    };
    io.tell = [](void* self) -> sf_count_t { return static_cast<positioned*>(self)->position; };
    SF_INFO info{};
    file = sf_open_virtual(&io, SFM_READ, &info, bytes.get());
    if (!file && bytes->failed) {
        why = "could not be read";
        return false;
    }
    return opened(&info, why);
}

bool sound_source::opened(const SF_INFO* found_info, std::string& why)
{
    const SF_INFO& info = *found_info;
    if (!file) {
        why = "could not be read as audio: " + reason(nullptr);
        return false;
    }
    // read_mono sizes its buffer by the channel count and divides by it, so from here on it is at
    // least 1.
    if (info.samplerate <= 0 || info.channels <= 0) {
        why = "could not be read as audio: it declares no sample rate or no channel";
        return false;
    }
    found.rate = info.samplerate;
    found.channels = info.channels;
    // A stream of unknown length says so with the largest count.
    found.frames = info.frames >= SF_COUNT_MAX / 2 ? -1 : info.frames;
    // One number carries both the container and the encoding in separate bits; each is masked out
    // alone, as libsndfile looks up one name per call.
    found.format = format_name(info.format & SF_FORMAT_TYPEMASK);
    found.encoding = format_name(info.format & SF_FORMAT_SUBMASK);
    return true;
}

long long sound_source::read_mono(std::size_t frames, std::vector<double>& out, std::string& why)
{
    const auto channels = static_cast<std::size_t>(found.channels);
    // libsndfile counts frames here, while the buffer holds a value per channel: 1000 stereo
    // frames need 2000.
    interleaved.resize(frames * channels);
    const sf_count_t got = sf_readf_double(file, interleaved.data(), static_cast<sf_count_t>(frames));
    // Looked at before the count, because the callbacks report a failure as a short read and
    // libsndfile would take it for the end. Frames decoded in the same call are dropped. A
    // positioned source's flag is never cleared, so its later reads fail too.
    if ((stream && stream->failed()) || (bytes && bytes->failed)) {
        why = "could not be read";
        return -1;
    }
    // No frames and no error is the plain end and returns 0. When some frames came, they are given
    // and the error is not asked for in this call.
    if (got <= 0 && sf_error(file) != SF_ERR_NO_ERROR) {
        why = "could not be read: " + reason(file);
        return -1;
    }
    const auto count = static_cast<std::size_t>(got > 0 ? got : 0);
    out.resize(count);
    const double* in = interleaved.data();
    if (channels == 1) {
        std::copy(in, in + count, out.begin());
    } else if (channels == 2) {
        for (std::size_t f = 0; f < count; ++f) out[f] = (in[2 * f] + in[2 * f + 1]) * 0.5;  // exactly sum / 2
    } else {
        for (std::size_t f = 0; f < count; ++f) {
            double sum = 0;
            for (std::size_t c = 0; c < channels; ++c) sum += in[f * channels + c];
            // The divisor is the number of channels, silent ones included: 0.5, 0.25 and 0 give
            // 0.25.
            out[f] = sum / static_cast<double>(channels);
        }
    }
    return static_cast<long long>(count);
}
