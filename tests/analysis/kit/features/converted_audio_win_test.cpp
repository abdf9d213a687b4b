/*
 * Checks that decoding from a live pipe gives the same bytes as decoding the file on disk. For
 * each format a sine file is written and decoded by path, then a second thread feeds its bytes
 * into a pipe while this thread decodes from the other end. The two outputs are compared once the
 * writer has been joined and the pipe closed.
 */
#include <gtest/gtest.h>

#include <sndfile.h>
#include <fcntl.h>
#include <io.h>

#include <thread>
#include <vector>

#include "analysis/kit/features/converted_audio.h"
#include "tests/analysis/kit/features/sound_files.h"
#include "tests/support/file_bytes.h"
#include "tests/support/temp_dir.h"

namespace {

// A failed read is recorded without leaving the test, and the bytes so far are returned, so the
// caller still gets to drain the pipe and join its thread.
std::vector<unsigned char> converted(converted_audio& audio)
{
    std::vector<unsigned char> pcm;
    std::string why;
    while (!audio.ended())
        if (!audio.read(pcm, why)) {
            ADD_FAILURE() << why;
            break;
        }
    return pcm;
}

// Through a pipe of the C runtime, as from standard input, each format gives the bytes its
// file gives.
TEST(converted_audio, reads_a_pipe_as_its_file)
{
    struct case_ {
        const char* name;
        const char* file;
        int format, rate, channels;
    };
    const case_ cases[] = {
        {"16 kHz stereo WAV", "a.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 16000, 2},
        {"FLAC", "b.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 44100, 1},
        {"Ogg Vorbis", "c.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 44100, 2},
        {"Opus", "d.opus", SF_FORMAT_OGG | SF_FORMAT_OPUS, 48000, 1},
        {"MP3", "e.mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 48000, 1},
    };
    temp_dir dir;
    for (const case_& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file(c.file);
        ASSERT_TRUE(write_sine_file(path, c.format, c.rate, c.channels));
        converted_audio from_file;
        std::string why;
        ASSERT_TRUE(from_file.open_file(path, why)) << why;
        const std::vector<unsigned char> want = converted(from_file);

        int ends[2];
        // Binary mode matters: text mode would translate line ends and take a 0x1A byte as the end
        // of input.
        ASSERT_EQ(_pipe(ends, 65536, _O_BINARY), 0);
        const std::vector<unsigned char> bytes = read_file_bytes(path);
        // Small writes, as a live source makes them.
        std::thread writer([&] {
            for (std::size_t at = 0; at < bytes.size(); at += 997) {
                const std::size_t n = std::min<std::size_t>(997, bytes.size() - at);
                if (_write(ends[1], bytes.data() + at, static_cast<unsigned>(n)) != static_cast<int>(n)) break;
            }
            // Reached after a failed write too. Closing this end is what lets _read return 0, for
            // the decoder and for the drain loop below.
            _close(ends[1]);
        });
        converted_audio from_pipe(256);
        const int from = ends[0];
        const bool opened = from_pipe.open_stream(
            [from](unsigned char* to, std::size_t count) -> long long { return _read(from, to, static_cast<unsigned>(count)); }, why);
        std::vector<unsigned char> got;
        if (opened) got = converted(from_pipe);
        // A reader that gave up leaves the writer blocked: drain the rest for it.
        std::vector<unsigned char> rest(4096);
        while (_read(ends[0], rest.data(), static_cast<unsigned>(rest.size())) > 0) {
        }
        writer.join();
        _close(ends[0]);
        // Asserted only after the join: returning earlier would destroy a joinable std::thread,
        // which terminates the program.
        ASSERT_TRUE(opened) << why;
        EXPECT_EQ(got, want);
    }
}

}  // namespace
