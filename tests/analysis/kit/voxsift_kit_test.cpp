/*
 * Exercises the kit's C interface from outside: texts written to caller buffers, analyses over
 * whole buffers, files and pushed bytes, audio reading, batch output names and WAV inspection.
 * Most results are compared with a second route to the same values, such as the exported analysis
 * or a written file, and must match bit for bit. Streams and audio readers are handles that are
 * opened, fed or read, ended or finished, and then closed. Samples are 16-bit at 8000 Hz, so a
 * millisecond takes 16 bytes and a 20 ms frame 320.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "analysis/exports/voxsift.h"
#include "analysis/kit/features/running_cmvn.h"
#include "analysis/kit/voxsift_kit.h"
#include "tests/support/file_bytes.h"
#include "tests/support/npy_array.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wav_builder.h"

namespace {

// The seed is fixed, so a given length yields the same bytes on each run and a failure can be
// repeated.
std::vector<unsigned char> random_pcm(std::size_t bytes)
{
    std::mt19937 random(7);
    std::vector<unsigned char> pcm(bytes);
    for (unsigned char& b : pcm) b = static_cast<unsigned char>(random());
    return pcm;
}

// Text is cut to the caller's buffer and its whole length returned, so a caller can ask again.
TEST(voxsift_kit, text_fits_the_callers_buffer_and_tells_its_length)
{
    const std::string whole = "'x' holds 300 bytes, too short for one 20 ms frame (more than 320 bytes are needed)";
    char small[8];
    // Seven characters and the terminating null fill the eight bytes. The returned length leaves
    // the null out, which is why the second call makes room for whole.size() + 1.
    EXPECT_EQ(voxsift_kit_too_short("'x'", 300, 20, small, sizeof small), whole.size());
    EXPECT_STREQ(small, "'x' hol");
    std::vector<char> room(whole.size() + 1);
    EXPECT_EQ(voxsift_kit_too_short("'x'", 300, 20, room.data(), static_cast<unsigned>(room.size())), whole.size());
    EXPECT_EQ(std::string(room.data()), whole);
    // A length of 0 means there is nothing to warn about. The buffer is still written, so the text
    // left by the first call gives way to an empty string.
    EXPECT_EQ(voxsift_kit_filter_count_warning(80, 20, small, sizeof small), 0u);
    EXPECT_STREQ(small, "");
    unsigned long long low = 0, high = 0;
    EXPECT_EQ(voxsift_kit_option_range("seconds", &low, &high), 1);
    EXPECT_EQ(high, 86400u);
    EXPECT_EQ(voxsift_kit_option_range("no such option", &low, &high), 0);
    // The two counts differ at the last frame. frames_in wants at least one byte beyond a frame,
    // so 321 bytes hold one 20 ms frame; whole_frames accepts a frame that ends with the bytes, so
    // 640 hold two. A frame length of 0 gives 0 frames.
    EXPECT_EQ(voxsift_kit_frames_in(321, 20), 1u);
    EXPECT_EQ(voxsift_kit_whole_frames(640, 20), 2u);
    EXPECT_EQ(voxsift_kit_frames_in(1000, 0), 0u);
}

// The kit's analyses give analyze_mem_to_mem's bits: over a whole buffer, and over bytes
// pushed a little at a time, with the frames taken as they come.
TEST(voxsift_kit, analyses_give_the_exports_values)
{
    // 32099 bytes hold 80 frames of 25 ms (400 bytes each) and 99 bytes over, so the output is 80
    // * 13 = 1040 values. The odd length also leaves half a sample at the end.
    const std::vector<unsigned char> pcm = random_pcm(16000 * 2 + 99);
    std::vector<double> expected(voxsift_output_count(static_cast<unsigned>(pcm.size()), 13, 25));
    unsigned int count = 0;
    ASSERT_EQ(analyze_mem_to_mem(pcm.data(), static_cast<unsigned>(pcm.size()), 13, 25, expected.data(), &count), 1);

    std::vector<double> whole(expected.size());
    unsigned long long frames = 0;
    ASSERT_EQ(voxsift_kit_analyze(pcm.data(), pcm.size(), 13, 25, whole.data(), &frames), 1);
    EXPECT_EQ(frames * 13, expected.size());
    EXPECT_EQ(whole, expected);
    EXPECT_EQ(voxsift_kit_analyze(pcm.data(), 400, 13, 25, whole.data(), &frames), 0) << "one frame, no byte after it";

    voxsift_kit_frames* stream = voxsift_kit_frames_open(13, 25, 0);
    ASSERT_NE(stream, nullptr);
    std::vector<double> taken;
    // 777 is odd and no multiple of the 400-byte frame, so pushes end inside samples and inside
    // frames. The stream has to carry the unfinished part over to the next push.
    for (std::size_t at = 0; at < pcm.size(); at += 777) {
        ASSERT_EQ(voxsift_kit_frames_push(stream, pcm.data() + at, std::min<std::size_t>(777, pcm.size() - at)), 1);
        // The room is sized from the ready count just before taking, so the take must return
        // exactly that many frames. Early pushes may complete no frame, which makes this a take of
        // 0.
        std::vector<double> some(voxsift_kit_frames_ready(stream) * 13);
        EXPECT_EQ(voxsift_kit_frames_take(stream, some.data(), some.size() / 13), some.size() / 13);
        taken.insert(taken.end(), some.begin(), some.end());
    }
    // The 99 bytes after frame 80 already released it during the pushes, and they are too few for
    // another frame, so ending the stream adds nothing.
    ASSERT_EQ(voxsift_kit_frames_end(stream), 1);
    EXPECT_EQ(voxsift_kit_frames_ready(stream), 0u);
    voxsift_kit_frames_close(stream);
    EXPECT_EQ(taken, expected);
    // A frame length of 0 opens no stream, and a push to a null stream reports 0. Closing null
    // must be harmless, so callers can close without testing the handle.
    EXPECT_EQ(voxsift_kit_frames_open(13, 0, 0), nullptr);
    EXPECT_EQ(voxsift_kit_frames_push(nullptr, pcm.data(), 1), 0);
    voxsift_kit_frames_close(nullptr);
}

voxsift_kit_options options_of(unsigned mfcc, double lifter, unsigned deltas, int cmvn)
{
    // Value initialisation zeroes the fields not set below, raw among them; a test that needs
    // another value sets it on the returned copy.
    voxsift_kit_options o{};
    o.features = 20;
    o.frame_ms = 20;
    o.mfcc = mfcc;
    o.lifter = lifter;
    o.deltas = deltas;
    o.cmvn = cmvn;
    o.npy = 1;
    return o;
}

// The steps over samples in memory give the values the same analysis writes of a file of
// them; options that do not go together are refused with the sentence naming them.
TEST(voxsift_kit, steps_in_memory_are_those_written_to_a_file)
{
    temp_dir dir;
    // 3 * 16000 bytes make 150 frames of 320, and the one byte more is what lets the last of them
    // count.
    const std::vector<unsigned char> pcm = random_pcm(16000 * 3 + 1);
    write_file_bytes(dir.file("in.raw"), pcm);
    voxsift_kit_options o = options_of(13, 22, 2, 1);
    o.raw = 1;
    // 13 cepstra with their first and second deltas make 13 * 3 = 39 columns; normalisation adds
    // none.
    EXPECT_EQ(voxsift_kit_options_width(&o), 39u);
    char text[256];
    EXPECT_EQ(voxsift_kit_options_problem(&o, 1, text, sizeof text), 0u);
    double seconds = 0;
    char warning[64], why[512];
    ASSERT_EQ(voxsift_kit_analyze_to(dir.file("in.raw").c_str(), dir.file("out.npy").c_str(), &o, &seconds, warning,
                                     sizeof warning, why, sizeof why),
              1)
        << why;
    // The duration covers the odd last byte too: 48001 / 16000 s.
    EXPECT_DOUBLE_EQ(seconds, 3.0 + 1.0 / 16000);
    const npy_array written = npy_array::read(read_file_bytes(dir.file("out.npy")));
    ASSERT_TRUE(written.ok) << written.problem;
    std::vector<double> values(150 * 39);
    unsigned long long frames = 0;
    ASSERT_EQ(voxsift_kit_analyze_steps(pcm.data(), pcm.size(), &o, values.data(), &frames), 1);
    EXPECT_EQ(frames, 150u);
    // Exact equality, so the doubles may not be rounded on their way through the file.
    EXPECT_EQ(values, written.values);

    // A lifter without cepstra has nothing to act on. The same options must be refused by the
    // check, by the analysis in memory and by the one that writes a file.
    voxsift_kit_options lifter_alone = options_of(0, 22, 0, 0);
    EXPECT_GT(voxsift_kit_options_problem(&lifter_alone, 0, text, sizeof text), 0u);
    EXPECT_STREQ(text, "--lifter 22 weighs cepstra: give --mfcc N too");
    EXPECT_EQ(voxsift_kit_analyze_steps(pcm.data(), pcm.size(), &lifter_alone, values.data(), &frames), 0);
    EXPECT_EQ(voxsift_kit_analyze_to(dir.file("in.raw").c_str(), dir.file("x.npy").c_str(), &lifter_alone, &seconds,
                                     warning, sizeof warning, why, sizeof why),
              0);
    EXPECT_EQ(voxsift_kit_analyze_to(dir.file("none.wav").c_str(), dir.file("x.npy").c_str(), &o, &seconds, warning,
                                     sizeof warning, why, sizeof why),
              0);
    EXPECT_EQ(std::string(why), "'" + dir.file("none.wav") + "' could not be opened (No such file or directory)");
    // The first call, with room for one byte, only asks for the length; the added 1 is for the
    // terminating null.
    std::vector<char> header(voxsift_kit_csv_header(&o, text, 1) + 1);
    voxsift_kit_csv_header(&o, header.data(), static_cast<unsigned>(header.size()));
    const std::string line = header.data();
    EXPECT_EQ(line.substr(0, 14), "mfcc_0,mfcc_1,");
    EXPECT_EQ(line.substr(line.size() - 23), ",dd_mfcc_11,dd_mfcc_12\n");
}

// Pushed bytes through the steps: a source that ends gives analyze's values for the same
// bytes (the whole input's normalisation), a live one (whole frames) the running
// normalisation of its frames; options that do not go together open nothing.
TEST(voxsift_kit, pushed_frames_take_the_steps)
{
    struct case_ {
        const char* name;
        voxsift_kit_options options;
        int whole_frames;
    };
    const case_ cases[] = {
        {"cepstra, deltas and the whole input's normalisation", options_of(13, 22, 2, 1), 0},
        {"deltas and the running normalisation of a live source", options_of(0, 0, 1, 1), 1},
    };
    const std::vector<unsigned char> pcm = random_pcm(320 * 20);  // 20 whole frames, none after the last
    for (const case_& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t width = static_cast<std::size_t>(voxsift_kit_options_width(&c.options));
        voxsift_kit_frames* stream = voxsift_kit_frames_open_steps(&c.options, c.whole_frames);
        ASSERT_NE(stream, nullptr);
        std::vector<double> taken;
        for (std::size_t at = 0; at < pcm.size(); at += 777)
            ASSERT_EQ(voxsift_kit_frames_push(stream, pcm.data() + at, std::min<std::size_t>(777, pcm.size() - at)), 1);
        // Rows are collected only after the end, because normalising over the whole input needs
        // the last frame before it can give the first row.
        ASSERT_EQ(voxsift_kit_frames_end(stream), 1);
        taken.resize(voxsift_kit_frames_ready(stream) * width);
        EXPECT_EQ(voxsift_kit_frames_take(stream, taken.data(), taken.size() / width), taken.size() / width);
        voxsift_kit_frames_close(stream);

        // A live source's last frame ends with the bytes; analyze takes it with one byte more.
        std::vector<unsigned char> analysed = pcm;
        // Without the extra byte, analyze would count 19 of the 20 frames. In the first case that
        // is right, since the pushed source follows the same rule; in the live case the zero byte
        // brings the twentieth.
        if (c.whole_frames != 0) analysed.push_back(0);
        voxsift_kit_options plain = c.options;
        // For the live case the analysis leaves normalisation out, and running_cmvn applies it
        // below to the finished deltas, the same order as in the stream.
        plain.cmvn = c.whole_frames != 0 ? 0 : plain.cmvn;
        std::vector<double> expected(20 * width);
        unsigned long long frames = 0;
        ASSERT_EQ(voxsift_kit_analyze_steps(analysed.data(), analysed.size(), &plain, expected.data(), &frames), 1);
        // The room was made for 20 frames; the first case fills 19, and the unused row must go
        // before the comparison.
        expected.resize(frames * width);
        if (c.whole_frames != 0) {
            running_cmvn running(width);
            std::vector<double> normalised;
            running.push(expected.data(), frames, normalised);
            expected.swap(normalised);
        }
        EXPECT_EQ(taken, expected);
    }
    const voxsift_kit_options lifter_alone = options_of(0, 22, 0, 0);
    EXPECT_EQ(voxsift_kit_frames_open_steps(&lifter_alone, 0), nullptr);
    EXPECT_EQ(voxsift_kit_frames_open_steps(nullptr, 0), nullptr);
    char why[64] = "";
    EXPECT_EQ(voxsift_kit_listen_open_steps("127.0.0.1:0", 1, &lifter_alone, nullptr, why, sizeof why), nullptr);
    EXPECT_STREQ(why, "invalid argument");
}

// Audio read as --convert reads it, and the names a batch gives its outputs.
TEST(voxsift_kit, reads_converted_audio_and_names_a_batchs_outputs)
{
    temp_dir dir;
    write_file_bytes(dir.file("in.wav"), wav_builder().data_bytes(4000).bytes());
    char why[512], warning[512];
    voxsift_kit_audio* audio = voxsift_kit_audio_open(dir.file("in.wav").c_str(), why, sizeof why);
    ASSERT_NE(audio, nullptr) << why;
    std::vector<unsigned char> read(5000);
    std::size_t got = 0;
    // A return of 0 ends the loop without saying why, so finish is then asked whether the reading
    // went well. 4000 bytes in steps of up to 333 stay within the 5000 of room.
    for (unsigned long long step; (step = voxsift_kit_audio_read(audio, read.data() + got, 333)) != 0;) got += step;
    EXPECT_EQ(voxsift_kit_audio_finish(audio, why, sizeof why, warning, sizeof warning), 1) << why;
    EXPECT_STREQ(warning, "");
    voxsift_kit_audio_close(audio);
    read.resize(got);
    EXPECT_EQ(read, wav_builder::samples(4000)) << "8000 Hz mono 16-bit PCM passes unchanged";
    EXPECT_EQ(voxsift_kit_audio_open(dir.file("none").c_str(), why, sizeof why), nullptr);
    EXPECT_EQ(std::string(why), "'" + dir.file("none") + "' could not be opened (No such file or directory)");
    voxsift_kit_audio_close(nullptr);

    const char* inputs[] = {"a/x.wav", "b/y.flac", "c/x.flac"};
    // The first two inputs differ in base name. The third shares x with the first, and as folder
    // and extension are dropped, both would land on one file in the output folder.
    EXPECT_EQ(voxsift_kit_batch_check(inputs, 2, "out", 1, why, sizeof why), 1);
    EXPECT_EQ(voxsift_kit_batch_check(inputs, 3, "out", 1, why, sizeof why), 0);
    EXPECT_NE(std::string(why).find("'a/x.wav' and 'c/x.flac' would both write"), std::string::npos) << why;
    char path[64];
    EXPECT_GT(voxsift_kit_batch_output("out", "b/y.flac", 0, path, sizeof path), 0u);
    EXPECT_NE(std::string(path).find("y.csv"), std::string::npos) << path;
    EXPECT_GE(voxsift_kit_usable_processors(), 1u);
}

// A file's facts and the kit's verdict, as the tool's check gives them.
TEST(voxsift_kit, inspects_wav_files)
{
    temp_dir dir;
    // The header declares 16000 bytes, 1.00 s, over the builder's 320 bytes of samples, 0.02 s.
    // The format itself is acceptable, so the verdict is about the missing audio.
    wav_builder().declare(16000).write(dir.file("cut.wav"));
    voxsift_kit_wav_facts facts;
    ASSERT_EQ(voxsift_kit_inspect_wav(dir.file("cut.wav").c_str(), &facts), 1);
    EXPECT_EQ(facts.code, VOXSIFT_KIT_WAV_DAMAGED);
    EXPECT_EQ(facts.rate, 8000u);
    EXPECT_EQ(facts.declared, 16000u);
    EXPECT_EQ(facts.present, 320u);
    EXPECT_EQ(facts.offset, 44u);
    char text[128];
    voxsift_kit_wav_reason(&facts, text, sizeof text);
    EXPECT_STREQ(text, "declares 1.00 s of audio, holds 0.02 s");
    voxsift_kit_wav_warning(&facts, "'cut.wav'", text, sizeof text);
    EXPECT_STREQ(text, "'cut.wav' declares 1.00 s of audio, holds 0.02 s; analysing the 0.02 s present");

    // A failed inspection still sets the code, so a caller can read the verdict without looking at
    // the return value first.
    EXPECT_EQ(voxsift_kit_inspect_wav(dir.file("none.wav").c_str(), &facts), 0);
    EXPECT_EQ(facts.code, VOXSIFT_WAV_UNREADABLE);
    EXPECT_EQ(voxsift_kit_inspect_wav(nullptr, &facts), 0);
}

}  // namespace
