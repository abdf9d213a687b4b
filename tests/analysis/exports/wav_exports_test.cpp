#include <gtest/gtest.h>

#include <cstdio>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "analysis/exports/voxsift.h"
#include "common/io/file_stream.h"
#include "common/log/file_log.h"
#include "tests/support/capturing_log.h"
#include "tests/support/file_bytes.h"
#include "tests/support/fixed_clock.h"
#include "tests/support/log_lines.h"
#include "tests/support/run_command.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wav_builder.h"
#include "tests/support/wav_parts.h"

namespace {

using entry = capturing_log::entry;
using entries = std::vector<entry>;

entry trace(const std::string& text) { return {capturing_log::kind_write, text}; }
entry error(const std::string& text) { return {capturing_log::kind_error, text}; }

// Byte k is k * 13 + 5 modulo 256: 5, 18, 31, and at k = 20 it wraps from 265 to 9. As 13 is odd,
// 256 bytes in a row are all different, so a shifted or swapped byte shows. The load test compares
// files from wav_builder with this pattern, so the two must change together.
std::vector<unsigned char> samples(std::size_t count)
{
    std::vector<unsigned char> b(count);
    for (std::size_t k = 0; k < count; ++k) b[k] = static_cast<unsigned char>(k * 13 + 5);
    return b;
}

// Must give the same text as the library's log lines. What %p prints depends on the platform:
// glibc puts its own 0x in front, so the text starts with 0x0x there.
std::string pointer_text(const void* p)
{
    char text[64];
    std::snprintf(text, sizeof text, "0x%p", p);
    return text;
}

// Foreign files are laid out chunk by chunk, apart from our own WAV writer.
class wav_exports : public testing::Test {
protected:
    // `how` holds wav_builder options: "--rate 16000".
    std::string make(const std::string& name, const std::string& how)
    {
        // Loops pass the same name for every case, so each file replaces the one before.
        const std::string path = dir.file(name);
        wav_builder::from_options(how).write(path);
        return path;
    }

    temp_dir dir;
    // Receives messages while a test holds an installed_log on it. That object is local to the
    // test body, so it is gone before this member is destroyed.
    capturing_log log;
};

TEST_F(wav_exports, check_gives_the_code_and_the_message_of_the_first_problem)
{
    struct case_ {
        const char* name;
        const char* maker;  // wav_builder options
        int expected;
        const char* message;  // the error, or null for none
    };
    // Where a file has two problems, the row settles which one is reported. The 8-bit stereo file
    // gives 2, so the bit count is looked at before the channel count, while the load call names
    // the channel count for such a file. Empty data comes before a wrong rate.
    const case_ cases[] = {
        {"8 kHz mono 16-bit", "", 0, nullptr},
        {"16 kHz mono", "--rate 16000", 5, "voxsift_engine.check_wav_file -- unsupported samplerate: 16000"},
        {"8-bit stereo", "--channels 2 --bits 8", 2, "voxsift_engine.check_wav_file -- unsupported bit count: 8"},
        {"16-bit stereo", "--channels 2", 3, "voxsift_engine.check_wav_file -- unsupported channel count: 2"},
        {"A-law", "--tag 6 --bits 16", 4, "voxsift_engine.check_wav_file -- unsupported audio-format: 6"},
        {"extensible", "--tag 65534 --fmt-size 40", 4,
         "voxsift_engine.check_wav_file -- unsupported audio-format: 65534"},
        {"zero-length data", "--bytes 0", 1, "voxsift_engine.check_wav_file -- empty data"},
        {"empty data and a wrong rate", "--bytes 0 --rate 16000", 1, "voxsift_engine.check_wav_file -- empty data"},
        {"no format chunk", "--layout LIST:4,data", 1,
         "voxsift_engine.check_wav_file -- wav_file.init_for_reading() failed"},
        {"LIST, fact and odd chunks", "--layout LIST:7,fmt,fact:4,junk:3,data", 0, nullptr},
    };
    for (const case_& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = make("check.wav", c.maker);
        log.clear();
        {
            installed_log installed(&log);
            EXPECT_EQ(check_wav_file(path.c_str()), c.expected);
        }
        // Two entries are expected: the file name, then either one error or the ok line. Comparing
        // the whole list also fails a check that goes on and reports a second problem.
        entries expected = {trace("voxsift_engine.check_wav_file -- filename = '" + path + "'")};
        expected.push_back(c.message ? error(c.message) : trace("voxsift_engine.check_wav_file -- ok"));
        EXPECT_EQ(log.entries(), expected);
    }
}

// A null name is refused before the name is logged, so it leaves one entry. An empty name passes
// that test, is logged, and fails only at the open.
TEST_F(wav_exports, check_refuses_missing_names_and_files)
{
    write_file_bytes(dir.file("text.wav"), {'h', 'e', 'l', 'l', 'o'});
    struct case_ {
        const char* name;
        const char* filename;
        entries expected;
    };
    // The cases keep bare pointers into these strings, so both must outlive the table.
    const std::string missing = dir.file("missing.wav");
    const std::string text = dir.file("text.wav");
    const case_ cases[] = {
        {"null", nullptr, {error("voxsift_engine.check_wav_file -- invalid parameter 'filename'")}},
        {"empty",
         "",
         {trace("voxsift_engine.check_wav_file -- filename = ''"),
          error("voxsift_engine.check_wav_file -- file_stream.open() failed")}},
        {"missing",
         missing.c_str(),
         {trace("voxsift_engine.check_wav_file -- filename = '" + missing + "'"),
          error("voxsift_engine.check_wav_file -- file_stream.open() failed")}},
        {"not a WAV file",
         text.c_str(),
         {trace("voxsift_engine.check_wav_file -- filename = '" + text + "'"),
          error("voxsift_engine.check_wav_file -- wav_file.init_for_reading() failed")}},
    };
    for (const case_& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        installed_log installed(&log);
        EXPECT_EQ(check_wav_file(c.filename), 1);
        EXPECT_EQ(log.entries(), c.expected);
    }
}

TEST_F(wav_exports, load_checks_the_format_before_the_data_length)
{
    struct case_ {
        const char* name;
        const char* maker;
        entries errors;
        unsigned int size;  // expected size output; 77 where it must stay untouched
    };
    // The rows fix the order: tag before channel count, channel count before bit count, and the
    // whole format before the length. The size output is written once the length is accepted but
    // before the samples are read. With 100 bytes present and 320 declared the call returns null
    // and still leaves 320 in size, so a caller must go by the pointer.
    const case_ cases[] = {
        {"8-bit stereo: the channel count first",
         "--channels 2 --bits 8",
         {error("voxsift_engine.check_wav_format -- unsupported channel count: 2"),
          error("voxsift_engine.load_wav_file_to_mem -- check_wav_format() failed.")},
         77},
        {"16 kHz",
         "--rate 16000",
         {error("voxsift_engine.check_wav_format -- unsupported samplerate: 16000"),
          error("voxsift_engine.load_wav_file_to_mem -- check_wav_format() failed.")},
         77},
        {"8-bit mono",
         "--bits 8",
         {error("voxsift_engine.check_wav_format -- unsupported bit count: 8"),
          error("voxsift_engine.load_wav_file_to_mem -- check_wav_format() failed.")},
         77},
        {"extensible: the tag first",
         "--tag 65534 --fmt-size 40 --channels 2",
         {error("voxsift_engine.check_wav_format -- unsupported audio-format: 65534"),
          error("voxsift_engine.load_wav_file_to_mem -- check_wav_format() failed.")},
         77},
        {"empty data with a wrong rate: the format wins",
         "--bytes 0 --rate 16000",
         {error("voxsift_engine.check_wav_format -- unsupported samplerate: 16000"),
          error("voxsift_engine.load_wav_file_to_mem -- check_wav_format() failed.")},
         77},
        {"zero-length data", "--bytes 0", {error("voxsift_engine.load_wav_file_to_mem -- empty data")}, 77},
        {"data shorter than declared",
         "--bytes 100 --declare 320",
         {error("voxsift_engine.load_wav_file_to_mem -- wav_file.read() failed.")},
         320},
        {"no format chunk",
         "--layout data",
         {error("voxsift_engine.load_wav_file_to_mem -- wav_file.init_for_reading() failed")},
         77},
    };
    for (const case_& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = make("load.wav", c.maker);
        log.clear();
        unsigned int size = 77;
        {
            installed_log installed(&log);
            EXPECT_EQ(load_wav_file_to_mem(path.c_str(), &size), nullptr);
        }
        EXPECT_EQ(size, c.size);
        // A refused format leaves two errors after the name: one from check_wav_format with the
        // value it found, then one from the load call itself.
        entries expected = {trace("voxsift_engine.load_wav_file_to_mem -- filename = '" + path + "'")};
        expected.insert(expected.end(), c.errors.begin(), c.errors.end());
        EXPECT_EQ(log.entries(), expected);
    }
}

// Both arguments are checked before the name is logged, so the first two calls leave one entry
// each. The empty name gets as far as the open and leaves two. None of them touches size.
TEST_F(wav_exports, load_refuses_missing_arguments_and_files)
{
    unsigned int size = 5;
    installed_log installed(&log);
    EXPECT_EQ(load_wav_file_to_mem(nullptr, &size), nullptr);
    EXPECT_EQ(load_wav_file_to_mem("x.wav", nullptr), nullptr);
    EXPECT_EQ(load_wav_file_to_mem("", &size), nullptr);
    EXPECT_EQ(size, 5u);
    EXPECT_EQ(log.entries(), (entries{error("voxsift_engine.load_wav_file_to_mem -- invalid parameter 'filename'"),
                                      error("voxsift_engine.load_wav_file_to_mem -- invalid parameter 'size'"),
                                      trace("voxsift_engine.load_wav_file_to_mem -- filename = ''"),
                                      error("voxsift_engine.load_wav_file_to_mem -- file_stream.open() failed")}));
}

// A damaged header may declare nearly 4 GB: the load fails as a short read would, at
// once, without asking for that memory.
TEST_F(wav_exports, load_never_asks_for_more_than_the_file_holds)
{
    // The declared length is 2^32 - 16, which still fits the 32-bit field and the size output. It
    // is handed out unchanged although the file holds only 320 bytes of samples.
    const std::string path = make("huge.wav", "--bytes 320 --declare 4294967280");
    unsigned int size = 0;
    installed_log installed(&log);
    EXPECT_EQ(load_wav_file_to_mem(path.c_str(), &size), nullptr);
    EXPECT_EQ(size, 4294967280u);
    EXPECT_EQ(log.errors(), std::vector<std::string>{"voxsift_engine.load_wav_file_to_mem -- wav_file.read() failed."});
}

TEST_F(wav_exports, load_takes_the_samples_between_other_chunks)
{
    struct case_ {
        const char* name;
        const char* maker;
        std::size_t bytes;
    };
    // RIFF chunks of odd length are followed by a pad byte that their length does not count:
    // LIST:7 takes 8 bytes after its header and junk:3 takes 4. A reader that forgets the pad
    // looks for the next chunk one byte early. For odd data the size stays 33, without the pad.
    const case_ cases[] = {
        {"the canonical header", "--bytes 320", 320},
        {"LIST, fact and odd-sized chunks", "--bytes 322 --layout LIST:7,fmt,fact:4,junk:3,data,LIST:5", 322},
        {"format chunk of 18 bytes", "--bytes 64 --fmt-size 18", 64},
        {"odd data length", "--bytes 33", 33},
    };
    for (const case_& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = make("good.wav", c.maker);
        log.clear();
        installed_log installed(&log);
        unsigned int size = 0;
        void* buffer = load_wav_file_to_mem(path.c_str(), &size);
        ASSERT_NE(buffer, nullptr);
        // Stops on a wrong size, because the comparison below reads that many bytes from the
        // buffer.
        ASSERT_EQ(size, c.bytes);
        const unsigned char* p = static_cast<const unsigned char*>(buffer);
        EXPECT_EQ(std::vector<unsigned char>(p, p + size), samples(c.bytes));
        memory_free(buffer);
        char ok[128];
        std::snprintf(ok, sizeof ok, "voxsift_engine.load_wav_file_to_mem -- ok, ptr = %s, size = %u",
                      pointer_text(buffer).c_str(), size);
        // The pointer in the ok line and the one in the memory_free line must both be the pointer
        // the caller received.
        EXPECT_EQ(log.entries(), (entries{trace("voxsift_engine.load_wav_file_to_mem -- filename = '" + path + "'"),
                                          trace(ok),
                                          trace("voxsift_engine.memory_free -- ptr = " + pointer_text(buffer))}));
    }
}

TEST_F(wav_exports, saved_samples_load_back_and_read_as_a_canonical_file)
{
    const std::vector<unsigned char> data = samples(320);
    const std::string path = dir.file("saved.wav");
    installed_log installed(&log);
    ASSERT_EQ(save_memory_to_wav(data.data(), 320, path.c_str()), 1);
    EXPECT_TRUE(log.errors().empty());

    unsigned int size = 0;
    void* buffer = load_wav_file_to_mem(path.c_str(), &size);
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(size, 320u);
    const unsigned char* p = static_cast<const unsigned char*>(buffer);
    EXPECT_EQ(std::vector<unsigned char>(p, p + size), data);
    memory_free(buffer);
    EXPECT_EQ(check_wav_file(path.c_str()), 0);

    // The canonical file: 44 bytes of header and the samples, nothing else.
    EXPECT_EQ(read_file_bytes(path).size(), 44u + 320u);
    // Parsed without the load call, so that the header is judged apart from the library's own
    // reader.
    const wav_parts parts = wav_parts::read(read_file_bytes(path));
    ASSERT_TRUE(parts.ok) << parts.problem;
    // In order: PCM tag 1, one channel, 8000 samples a second, 8000 * 2 = 16000 bytes a second, 2
    // bytes a block and 16 bits a sample.
    EXPECT_EQ((std::vector<unsigned>{parts.tag, parts.channels, parts.rate, parts.byte_rate, parts.block_align, parts.bits}),
              (std::vector<unsigned>{1, 1, 8000, 16000, 2, 16}));
    EXPECT_EQ(parts.data, data);
}

// The older file holds 4000 bytes of samples, so a save that did not cut it off would show in the
// final length. Seven bytes are not a whole number of 16-bit samples, yet they are written as
// given: 44 + 7 + 1 pad byte makes 52, and the load gives back 7.
TEST_F(wav_exports, save_overwrites_and_writes_odd_lengths_unchanged)
{
    const std::string path = make("old.wav", "--bytes 4000");
    const std::vector<unsigned char> data = samples(7);
    ASSERT_EQ(save_memory_to_wav(data.data(), 7, path.c_str()), 1);
    unsigned int size = 0;
    void* buffer = load_wav_file_to_mem(path.c_str(), &size);
    ASSERT_NE(buffer, nullptr);
    const unsigned char* p = static_cast<const unsigned char*>(buffer);
    EXPECT_EQ(std::vector<unsigned char>(p, p + size), data);
    memory_free(buffer);
    EXPECT_EQ(read_file_bytes(path).size(), 44u + 8u) << "the odd chunk is padded";
    const wav_parts parts = wav_parts::read(read_file_bytes(path));
    EXPECT_TRUE(parts.ok) << parts.problem;
    EXPECT_EQ(parts.data, data);
}

TEST_F(wav_exports, save_refuses_bad_arguments_in_order)
{
    const unsigned char data[4] = {1, 2, 3, 4};
    const std::string in_dir = dir.path();  // a directory cannot be created as a file
    struct case_ {
        const char* name;
        const void* buf;
        unsigned int buflen;
        const char* filename;
        const char* message;
    };
    // The first rows have several bad arguments at once, so the one reported shows the order: file
    // name, buffer, length. Only then is the file created, which is where the empty name and the
    // directory fail.
    const case_ cases[] = {
        {"everything missing", nullptr, 0, nullptr, "voxsift_engine.save_memory_to_wav -- invalid parameter 'filename'"},
        {"null buffer, zero length", nullptr, 0, "x.wav", "voxsift_engine.save_memory_to_wav -- invalid parameter 'buf'"},
        {"zero length", data, 0, "x.wav", "voxsift_engine.save_memory_to_wav -- invalid parameter 'buflen'"},
        {"empty name", data, 4, "", "voxsift_engine.save_memory_to_wav -- file_stream.create() failed'"},
        {"a directory", data, 4, in_dir.c_str(), "voxsift_engine.save_memory_to_wav -- file_stream.create() failed'"},
    };
    for (const case_& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        installed_log installed(&log);
        EXPECT_EQ(save_memory_to_wav(c.buf, c.buflen, c.filename), 0);
        // Unlike check and load, a refused save does not log the file name first.
        EXPECT_EQ(log.entries(), entries{error(c.message)});
    }
}

// While a stream of ours reads a file, other readers may open it but a save may not.
TEST_F(wav_exports, save_fails_while_another_stream_reads_the_file)
{
    const std::string path = make("busy.wav", "--bytes 320");
    const std::vector<unsigned char> before = read_file_bytes(path);
    file_stream reader;
    ASSERT_TRUE(reader.open(path));

    installed_log installed(&log);
    const std::vector<unsigned char> data = samples(10);
    // The refusal must come before the file is emptied, which is why its bytes are compared with
    // the copy taken earlier. The check call below opens the file for reading only and succeeds
    // beside the reader.
    EXPECT_EQ(save_memory_to_wav(data.data(), 10, path.c_str()), 0);
    EXPECT_EQ(log.errors(), std::vector<std::string>{"voxsift_engine.save_memory_to_wav -- file_stream.create() failed'"});
    EXPECT_EQ(read_file_bytes(path), before);
    EXPECT_EQ(check_wav_file(path.c_str()), 0);

    // Once the reader lets go, the same save goes through, so the open stream was the sole
    // obstacle.
    reader.close();
    EXPECT_EQ(save_memory_to_wav(data.data(), 10, path.c_str()), 1);
}

// A null pointer gives the error alone, without the ptr line that a real buffer leaves.
TEST_F(wav_exports, memory_free_of_null_only_reports)
{
    installed_log installed(&log);
    memory_free(nullptr);
    EXPECT_EQ(log.entries(), entries{error("voxsift_engine.memory_free -- invalid pointer")});
}

// What a file log holds between its banners: each line's text after the thread field.
std::vector<std::string> logged_texts(const std::string& file)
{
    std::vector<std::string> texts;
    const std::string text = read_file_text(file);
    for (std::size_t at = 0, end; (end = text.find("\r\n", at)) != std::string::npos; at = end + 2) {
        const std::string line = text.substr(at, end + 2 - at);
        std::string time, tid, rest;
        if (line[0] == '-' || line[0] == ' ') continue;  // a banner
        texts.push_back(split_log_line(line, time, tid, rest) ? rest : "<not a log line> " + line);
    }
    return texts;
}

// A file name is outside input: whatever it holds, each call writes its own lines to the
// file log, the name's control characters shown escaped and every other byte as it is.
TEST_F(wav_exports, a_file_name_cannot_forge_a_line_of_the_file_log)
{
    struct case_ {
        const char* name;
        std::string file_name;
        std::string shown;  // the name as the log shows it
    };
    const case_ cases[] = {
        {"a forged line after CR LF", "x.wav\r\n12:00:00.000  0x00000001   ERROR   voxsift_engine.forged -- line",
         "x.wav\\r\\n12:00:00.000  0x00000001   ERROR   voxsift_engine.forged -- line"},
        {"a lone LF, tab, escape, DEL", "a\nb\tc\x1b[2Jd\x7f.wav", "a\\nb\\tc\\x1B[2Jd\\x7F.wav"},
        {"plain text", "call 7 (copy) 100%.wav", "call 7 (copy) 100%.wav"},
        {"UTF-8", "Gr\xc3\xbc\xc3\x9f""e \xe6\x97\xa5.wav", "Gr\xc3\xbc\xc3\x9f""e \xe6\x97\xa5.wav"},
    };
    fixed_clock clock(make_date_time(2026, 3, 7, 10, 11, 12, 13));
    int round = 0;
    for (const case_& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string logs = dir.file("logs" + std::to_string(++round));
        const std::string missing = dir.file(c.file_name);
        {
            file_log file;
            ASSERT_TRUE(file.create(logs.c_str(), "server"));
            installed_log installed(&file, 3);
            EXPECT_EQ(check_wav_file(missing.c_str()), VOXSIFT_WAV_UNREADABLE);
            unsigned int size = 0;
            EXPECT_EQ(load_wav_file_to_mem(missing.c_str(), &size), nullptr);
        }
        const std::string shown = dir.file(c.shown);
        EXPECT_EQ(logged_texts(logs + "/server_2026-03-07.log"),
                  (std::vector<std::string>{"voxsift_engine.check_wav_file -- filename = '" + shown + "'",
                                            "ERROR   voxsift_engine.check_wav_file -- file_stream.open() failed",
                                            "voxsift_engine.load_wav_file_to_mem -- filename = '" + shown + "'",
                                            "ERROR   voxsift_engine.load_wav_file_to_mem -- file_stream.open() failed"}));
    }
}

TEST_F(wav_exports, nothing_is_logged_without_the_flags)
{
    // Both calls below fail, and with the default flags each would log an error, as the tests
    // above show. The result of the check stays 1 whether or not it is logged.
    installed_log installed(&log, 1);  // enabled, but not the libraries' own messages
    EXPECT_EQ(check_wav_file(nullptr), 1);
    memory_free(nullptr);
    EXPECT_EQ(log.size(), 0u);
}

// Each thread has its own file and its own length: 1000, 1002, 1004 and 1006 bytes. The contents
// start alike, so a buffer or size taken from another thread shows by its length.
TEST_F(wav_exports, calls_on_several_threads_at_once_keep_to_their_own_files)
{
    constexpr int THREADS = 4;
    std::vector<int> ok(THREADS, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t) {
        // t is copied because the loop goes on changing it. The rest is captured by reference and
        // lives until the joins below.
        threads.emplace_back([&, t] {
            const std::vector<unsigned char> data = samples(1000 + 2 * t);
            const std::string path = dir.file("thread" + std::to_string(t) + ".wav");
            int good = 0;
            for (int round = 0; round < 20; ++round) {
                // A round that fails at any step is skipped without being counted, so a total of
                // 20 means that every save, check, load and comparison worked.
                if (save_memory_to_wav(data.data(), static_cast<unsigned int>(data.size()), path.c_str()) != 1) continue;
                if (check_wav_file(path.c_str()) != 0) continue;
                unsigned int size = 0;
                void* buffer = load_wav_file_to_mem(path.c_str(), &size);
                if (buffer == nullptr) continue;
                const unsigned char* p = static_cast<const unsigned char*>(buffer);
                if (std::vector<unsigned char>(p, p + size) == data) ++good;
                memory_free(buffer);
            }
            ok[t] = good;
        });
    }
    // The counts may be read only after the joins. Until then each thread may still write its own
    // element of ok.
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(ok, std::vector<int>(THREADS, 20));
}

}  // namespace
