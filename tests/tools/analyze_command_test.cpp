/*
 * Runs the built voxsift program as a child process and checks its exit status, standard output,
 * standard error and the files it writes. Test input is a fixed synthetic waveform, stored as raw
 * samples, WAV or other audio formats in a temporary folder, and each result is compared with the
 * library call, with another run of the tool or with a fixed text. Two runs can be compared in two
 * ways: separate FFTW plans agree within a small tolerance, while runs sharing a wisdom cache
 * through cached_voxsift must match exactly. The expected row counts follow one rule: a frame
 * counts when at least one byte follows it, so n bytes with frames of b bytes give (n - 1) / b
 * rows.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/exports/voxsift.h"
#include "analysis/kit/features/converted_audio.h"
#include "tests/analysis/kit/features/reference_rows.h"
#include "tests/analysis/kit/features/sound_files.h"
#include "tests/support/file_bytes.h"
#include "tests/support/npy_array.h"
#include "tests/support/run_command.h"
#include "tests/support/tool_errors.h"
#include "tests/support/wav_builder.h"

namespace {

// The path goes unquoted at the head of a command line that a shell interprets; file names placed
// after it are wrapped in single quotes.
std::string voxsift() { return built_program("voxsift"); }

// Builds 16-bit little-endian mono samples from a formula, so two calls of the same length give
// the same bytes and a longer call begins with the bytes of a shorter one. The result holds two
// bytes per sample, and 0 samples give an empty vector.
std::vector<unsigned char> tone_pcm(std::size_t samples)
{
    std::vector<unsigned char> pcm;
    for (std::size_t n = 0; n < samples; ++n) {
        // The arithmetic is unsigned, so values below 10000 wrap before the cast brings them back
        // as negative 16-bit numbers: n = 0 gives -10000, n = 1 gives 7919 - 10000 = -2081, n = 3
        // gives 3757 - 10000 = -6243. The range is -10000 to 9999.
        const auto s = static_cast<std::int16_t>((n * 7919) % 20000 - 10000);
        // Low byte first: -10000 is 0xD8F0, stored as F0 then D8.
        pcm.push_back(static_cast<unsigned char>(s & 0xFF));
        pcm.push_back(static_cast<unsigned char>((s >> 8) & 0xFF));
    }
    return pcm;
}

// Splits on newlines and commas without knowing about quotes or headers. Text that is not a number
// becomes 0 through strtod, so output made with --header has to lose its first line before it is
// passed here. The final newline adds no row, but an empty line in the middle would add an empty
// one.
std::vector<std::vector<double>> parse_csv(const std::string& text)
{
    std::vector<std::vector<double>> rows;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        std::vector<double> row;
        std::istringstream cells(line);
        for (std::string cell; std::getline(cells, cell, ',');) row.push_back(std::strtod(cell.c_str(), nullptr));
        rows.push_back(row);
    }
    return rows;
}

// FFTW_MEASURE may pick another algorithm in another process, so the values agree with
// this process's own analysis to rounding, and each printed text reads back exactly.
// Every cell, read as a double and printed again with 17 significant digits, is the same text.
bool prints_round_trip(const std::string& csv)
{
    std::istringstream lines(csv);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream cells(line);
        for (std::string cell; std::getline(cells, cell, ',');) {
            // A double at 17 digits needs at most 24 characters, as in a sign, 17 digits, a point
            // and an exponent such as e-308, so the buffer cannot cut the text short and cause a
            // false mismatch.
            char again[64];
            std::snprintf(again, sizeof again, "%.17g", std::strtod(cell.c_str(), nullptr));
            if (cell != again) return false;
        }
    }
    return true;
}

TEST(voxsift_analyze, raw_csv_matches_the_export_and_reads_back_exactly)
{
    temp_dir dir;
    const auto pcm = tone_pcm(4000);  // half a second
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the tool opens the file.
    std::ofstream(dir.file("a.raw"), std::ios::binary).write(reinterpret_cast<const char*>(pcm.data()), pcm.size());

    // 4000 samples are 8000 bytes and a 20 ms frame at 8000 Hz is 320 bytes: 7999 / 320 gives 24
    // rows. The 25th frame ends exactly with the input and is not counted.
    std::vector<double> expected(24 * 8);
    unsigned int count = 0;
    ASSERT_EQ(analyze_mem_to_mem(pcm.data(), static_cast<unsigned>(pcm.size()), 8, 20, expected.data(), &count), 1);
    // The count is in values, not frames: 24 rows of 8 make 192.
    ASSERT_EQ(count, 24u * 8);

    // The same bytes go in once by file name and once through standard input, where the name is a
    // dash. No --frame-ms is given, so this also fixes the tool's default frame at the 20 ms
    // passed to the library call above.
    for (const std::string& source : {std::string("'") + dir.file("a.raw") + "'", std::string("-")}) {
        SCOPED_TRACE(source);
        // Built from iterators because the samples contain zero bytes, which would end a C string
        // early.
        const std::string input = source == "-" ? std::string(pcm.begin(), pcm.end()) : "";
        const command_result r = run_command(voxsift() + " analyze --raw " + source + " --features 8", input);
        ASSERT_EQ(r.exit_code, 0) << r.err;
        const auto rows = parse_csv(r.out);
        ASSERT_EQ(rows.size(), 24u);
        for (std::size_t f = 0; f < rows.size(); ++f) {
            // Asserted before the cells are read, since a short row would make the index below run
            // past its end.
            ASSERT_EQ(rows[f].size(), 8u);
            for (std::size_t j = 0; j < 8; ++j) EXPECT_NEAR(rows[f][j], expected[f * 8 + j], 1e-9) << f << "," << j;
        }
        EXPECT_TRUE(prints_round_trip(r.out));
    }

    // With -o the rows go to a file. The values were compared above, so the row count is enough to
    // show that the whole table arrived there.
    const command_result to_file =
        run_command(voxsift() + " analyze --raw '" + dir.file("a.raw") + "' --features 8 -o '" + dir.file("out.csv") + "'");
    ASSERT_EQ(to_file.exit_code, 0) << to_file.err;
    std::ifstream written(dir.file("out.csv"));
    std::stringstream text;
    text << written.rdbuf();
    EXPECT_EQ(parse_csv(text.str()).size(), 24u);
}

TEST(voxsift_analyze, errors_are_one_sentence_on_stderr_with_a_failing_status)
{
    temp_dir dir;
    // 160 samples are 320 bytes, and (320 - 1) / 320 is 0 rows; one byte more would give the first
    // row.
    const auto pcm = tone_pcm(160);  // exactly one 20 ms frame: too short
    std::ofstream(dir.file("short.raw"), std::ios::binary).write(reinterpret_cast<const char*>(pcm.data()), pcm.size());

    // Each entry gives a label, the arguments after the subcommand and a text to look for in the
    // message. The label also tells which case failed.
    expect_tool_errors("analyze", {
        {"missing file", "--raw '" + dir.file("none.raw") + "'", "none.raw", true},
        {"too short", "--raw '" + dir.file("short.raw") + "'", "too short", true},
        {"rejected option", "--raw '" + dir.file("short.raw") + "' --features 0", "--features", false},
    });
    // With neither a subcommand nor arguments, the bare program must fail as well.
    expect_tool_errors("", {{"no command", "", "", false}});
}

TEST(voxsift_analyze, help_explains_usage)
{
    const command_result top = run_command(voxsift() + " --help");
    EXPECT_EQ(top.exit_code, 0);
    EXPECT_NE(top.out.find("analyze"), std::string::npos);
    const command_result sub = run_command(voxsift() + " analyze --help");
    EXPECT_EQ(sub.exit_code, 0);
    EXPECT_NE(sub.out.find("--frame-ms"), std::string::npos);
    EXPECT_NE(sub.out.find("--features"), std::string::npos);
}

TEST(voxsift_analyze, a_wav_file_gives_the_same_csv_as_its_raw_samples)
{
    temp_dir dir;
    const auto pcm = tone_pcm(4000);
    std::ofstream(dir.file("a.raw"), std::ios::binary).write(reinterpret_cast<const char*>(pcm.data()), pcm.size());
    // save_memory_to_wav gets the size in bytes, not samples, and returns 1 on success.
    ASSERT_EQ(save_memory_to_wav(pcm.data(), static_cast<unsigned>(pcm.size()), dir.file("a.wav").c_str()), 1);

    // Both runs share one option string, so the container is the one thing that differs between
    // them.
    const std::string options = " --features 12 --frame-ms 25";
    const command_result raw = run_command(voxsift() + " analyze --raw '" + dir.file("a.raw") + "'" + options);
    const command_result wav = run_command(voxsift() + " analyze '" + dir.file("a.wav") + "'" + options);
    ASSERT_EQ(raw.exit_code, 0) << raw.err;
    ASSERT_EQ(wav.exit_code, 0) << wav.err;
    // A 25 ms frame is 200 samples or 400 bytes, so 7999 / 400 gives 19 rows. Fixing the count
    // here keeps two equally wrong or empty outputs from passing the comparison below.
    ASSERT_EQ(parse_csv(wav.out).size(), 19u);
    const auto a = parse_csv(raw.out), b = parse_csv(wav.out);
    ASSERT_EQ(a.size(), b.size());
    // The two processes may plan FFTW differently, hence a tolerance rather than equal text.
    for (std::size_t f = 0; f < a.size(); ++f) {
        ASSERT_EQ(a[f].size(), b[f].size());
        for (std::size_t j = 0; j < a[f].size(); ++j) EXPECT_NEAR(a[f][j], b[f][j], 1e-9) << f << "," << j;
    }
}

TEST(voxsift_analyze, npy_output_holds_the_csv_values_in_numpy_layout)
{
    temp_dir dir;
    const auto pcm = tone_pcm(3000);
    ASSERT_EQ(save_memory_to_wav(pcm.data(), static_cast<unsigned>(pcm.size()), dir.file("a.wav").c_str()), 1);

    // The CSV and the .npy run use one base command, and 7 filters against 18 rows make a swapped
    // shape visible.
    const std::string base = voxsift() + " analyze '" + dir.file("a.wav") + "' --features 7";
    const command_result csv = run_command(base);
    ASSERT_EQ(csv.exit_code, 0) << csv.err;
    const command_result npy = run_command(base + " --format npy -o '" + dir.file("a.npy") + "'");
    ASSERT_EQ(npy.exit_code, 0) << npy.err;

    const npy_array loaded = npy_array::read(read_file_bytes(dir.file("a.npy")));
    ASSERT_TRUE(loaded.ok) << loaded.problem;
    // The NumPy type name for little-endian 8-byte doubles.
    EXPECT_EQ(loaded.descr, "<f8");
    // 3000 samples are 6000 bytes, and 5999 / 320 gives 18 rows. The shape must hold before the
    // loop below, which finds row f, column j at f * 7 + j in the flat values: row 2, column 3 is
    // value 17.
    ASSERT_EQ(loaded.shape, (std::vector<std::size_t>{18, 7}));
    // Another process may plan FFTW differently: equal to rounding, as between any two runs.
    const auto from_csv = parse_csv(csv.out);
    ASSERT_EQ(from_csv.size(), 18u);
    for (std::size_t f = 0; f < from_csv.size(); ++f) {
        ASSERT_EQ(from_csv[f].size(), 7u);
        for (std::size_t j = 0; j < from_csv[f].size(); ++j)
            EXPECT_NEAR(loaded.values[f * 7 + j], from_csv[f][j], 1e-9) << f << "," << j;
    }
}

TEST(voxsift_analyze, wav_input_errors_are_one_sentence_on_stderr)
{
    temp_dir dir;
    const auto pcm = tone_pcm(4000);
    ASSERT_EQ(save_memory_to_wav(pcm.data(), static_cast<unsigned>(pcm.size()), dir.file("a.wav").c_str()), 1);
    // Nine bytes of plain text under a .wav name: the file opens, so the refusal has to come from
    // its content and not from its name.
    std::ofstream(dir.file("text.wav")) << "not audio";
    // The cases part a bad command line (two inputs, none, an unknown format) from a bad file (not
    // a WAV, or not there), and each must be told apart by its own wording.
    expect_tool_errors("analyze", {
        {"both inputs", "'" + dir.file("a.wav") + "' --raw '" + dir.file("a.wav") + "'", "not both", true},
        {"no input", "--features 8", "either", true},
        {"not a WAV file", "'" + dir.file("text.wav") + "'", "not a RIFF WAVE file", true},
        {"missing WAV file", "'" + dir.file("none.wav") + "'", "could not be opened", true},
        {"unknown format", "'" + dir.file("a.wav") + "' --format xml", "--format", false},
    });
}

}  // namespace

namespace {

// Runs sharing one FFTW wisdom cache plan alike, so their outputs compare byte for byte.
std::string cached_voxsift(const temp_dir& dir) { return "XDG_CACHE_HOME='" + dir.file("cache") + "' " + voxsift(); }

// The file is closed when the statement ends, so a command started after the call sees all the
// bytes. An existing file is replaced.
void write_pcm(const std::string& path, const std::vector<unsigned char>& pcm)
{
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(pcm.data()), pcm.size());
}

// Reads in binary so that .npy and WAV bytes come through unchanged. A file that cannot be opened
// gives an empty string and no error, which is why callers comparing two files also check that one
// of them is not empty or that the run succeeded.
std::string file_text(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(voxsift_analyze, a_wav_file_cut_short_is_analysed_as_far_as_it_goes)
{
    temp_dir dir;
    // The options build a WAV whose data size field claims more bytes than follow it; held is the
    // number of sample bytes really written, before padding.
    struct case_ {
        const char* name;
        const char* options;  // of wav_builder
        std::size_t held;
        const char* warning;  // after the file's name
    };
    // Seconds are bytes / 16000, at 8000 samples of 2 bytes: 83840 gives 5.24, 160000 gives 10.00
    // and 4294967280 gives 268435.46. In the last case 2000 gives 0.125, printed as 0.12, and 1001
    // gives 0.06.
    const case_ cases[] = {
        {"cut in half", "--bytes 83840 --declare 160000", 83840,
         " declares 10.00 s of audio, holds 5.24 s; analysing the 5.24 s present"},
        {"size field near 4 GiB", "--bytes 83840 --declare 4294967280", 83840,
         " declares 268435.46 s of audio, holds 5.24 s; analysing the 5.24 s present"},
        {"odd byte count", "--bytes 1001 --declare 2000", 1001,
         " declares 0.12 s of audio, holds 0.06 s; analysing the 0.06 s present"},
    };
    for (const case_& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string wav = dir.file("cut.wav");
        wav_builder::from_options(c.options).write(wav);
        // The canonical header is 44 bytes; what follows (an odd count with its pad byte) is
        // all the file holds of the samples.
        const std::string bytes = file_text(wav);
        // 1001 is odd, so one pad byte follows and the file is 44 + 1001 + 1 = 1046 bytes. If the
        // header had any other size, the cut at byte 44 below would not isolate the samples.
        ASSERT_EQ(bytes.size(), 44 + c.held + (c.held & 1));
        std::ofstream(dir.file("present.raw"), std::ios::binary) << bytes.substr(44);

        // Both runs use the same cache folder, so they plan FFTW alike and their text can be
        // compared exactly.
        const command_result from_wav = run_command(cached_voxsift(dir) + " analyze '" + wav + "'");
        const command_result from_raw = run_command(cached_voxsift(dir) + " analyze --raw '" + dir.file("present.raw") + "'");
        // A cut file is a warning and not a failure: the status stays 0 and the rows still come
        // out.
        EXPECT_EQ(from_wav.exit_code, 0);
        EXPECT_EQ(from_wav.err, "voxsift: warning: '" + wav + "'" + c.warning + "\n");
        ASSERT_EQ(from_raw.exit_code, 0) << from_raw.err;
        EXPECT_EQ(from_wav.out, from_raw.out);
        // The rows follow what is present and not what is declared: 83840 bytes give 83839 / 320 =
        // 261, and 1002 bytes give 1001 / 320 = 3.
        EXPECT_EQ(parse_csv(from_wav.out).size(), (bytes.size() - 44 - 1) / 320);
    }
}

// An input is read, analysed and written in runs of whole frames, on several threads or
// as a pipe delivers it: the bytes are those of one call over the whole input (at -j 1 an
// input of fewer than 1638 frames at 20 ms is one run), whether or not the input ends on a
// frame boundary, whether it spans one run or many, in CSV and in .npy.
TEST(voxsift_analyze, chunked_analysis_gives_the_output_of_one_thread_byte_for_byte)
{
    temp_dir dir;
    // The jobs text is a list of -j values separated by spaces; each is run and compared with the
    // output at -j 1.
    struct case_ {
        const char* name;
        std::size_t bytes;
        unsigned int frame_ms;
        const char* jobs;
    };
    // Lengths sit on and around frame boundaries: 320 * 150 bytes give 149 rows, since nothing
    // follows the last frame, and one byte more gives 150. The first case has more jobs than its
    // single frame, and 7000 frames go well past the 1638 that fit in one run.
    const case_ cases[] = {
        {"one frame", 320 + 1, 20, "2 7"},
        {"whole frames", 320 * 150, 20, "2 3 7 64"},
        {"one byte over", 320 * 150 + 1, 20, "2 3 7 64"},
        {"part of a frame over", 320 * 150 + 171, 20, "2 3 7 64"},
        {"25 ms, odd length", 400 * 77 + 3, 25, "2 3 7 64"},
        {"several runs of 20 ms frames", 320 * 7000 + 99, 20, "2 3 5"},
        {"several runs of 1 s frames", 16000 * 150 + 1, 1000, "2 4"},
    };
    for (const case_& c : cases) {
        SCOPED_TRACE(c.name);
        // Makes at least one byte more than needed and then cuts, so the resize never pads with
        // zeros. For 321 bytes, 161 samples give 322 bytes and the last one is dropped, leaving
        // half a sample at the end.
        auto pcm = tone_pcm(c.bytes / 2 + 1);
        pcm.resize(c.bytes);
        write_pcm(dir.file("in.raw"), pcm);
        // 13 columns here; the loop that rebuilds the CSV from the .npy values below breaks lines
        // at the same number.
        const std::string base = cached_voxsift(dir) + " analyze --raw '" + dir.file("in.raw") + "' --features 13 --frame-ms " +
                                 std::to_string(c.frame_ms);
        const command_result one = run_command(base + " -j 1");
        ASSERT_EQ(one.exit_code, 0) << one.err;
        // 16 * frame_ms is the frame in bytes, 8 samples of 2 bytes for each millisecond. With 25
        // ms and 30803 bytes this is 30802 / 400 = 77 rows.
        EXPECT_EQ(parse_csv(one.out).size(), (c.bytes - 1) / (16 * c.frame_ms));
        // No --format is given: the .npy ending of the output name selects the format.
        ASSERT_EQ(run_command(base + " -j 1 -o '" + dir.file("one.npy") + "'").exit_code, 0);
        const std::string one_npy = file_text(dir.file("one.npy"));
        // The .npy holds the CSV's values: each printed again gives the CSV's text.
        const npy_array array = npy_array::read(read_file_bytes(dir.file("one.npy")));
        ASSERT_TRUE(array.ok) << array.problem;
        std::string printed;
        for (std::size_t i = 0; i < array.values.size(); ++i) {
            char text[32];
            std::snprintf(text, sizeof text, "%.17g", array.values[i]);
            printed += text;
            // Value i = 12 is the thirteenth and closes the first row; the others are followed by
            // a comma.
            printed += (i + 1) % 13 == 0 ? "\n" : ",";
        }
        EXPECT_EQ(printed, one.out);
        // Reading with >> splits the list at its spaces.
        std::istringstream jobs(c.jobs);
        for (std::string j; jobs >> j;) {
            SCOPED_TRACE(j);
            const command_result many = run_command(base + " -j " + j);
            ASSERT_EQ(many.exit_code, 0) << many.err;
            EXPECT_EQ(many.out, one.out);
            // many.npy is written again for each job count, so the status is asserted first: a
            // failed run would otherwise leave the previous file to be compared.
            ASSERT_EQ(run_command(base + " -j " + j + " -o '" + dir.file("many.npy") + "'").exit_code, 0);
            EXPECT_EQ(file_text(dir.file("many.npy")), one_npy);
        }
    }
}

// Standard input gives what the same bytes in a file give: CSV and .npy, to a file and to
// standard output (where a .npy of unknown length gets its header at the end).
TEST(voxsift_analyze, standard_input_gives_the_bytes_of_the_same_file)
{
    temp_dir dir;
    // 24077 samples, so the input ends inside a frame and not on its boundary.
    const auto pcm = tone_pcm(8000 * 3 + 77);
    write_pcm(dir.file("a.raw"), pcm);
    ASSERT_EQ(save_memory_to_wav(pcm.data(), static_cast<unsigned>(pcm.size()), dir.file("a.wav").c_str()), 1);
    // 20000 bytes are 1.25 s and the declared 160000 are 10.00 s, which gives the numbers in the
    // warning below.
    wav_builder::from_options("--bytes 20000 --declare 160000").write(dir.file("cut.wav"));
    struct case_ {
        const char* name;
        const char* file;
        const char* options;  // before the input's name
        const char* warning;  // for standard input; the file's names the file
    };
    // The options end with --raw where it is needed, because the input's name or the dash has to
    // come directly after it.
    const case_ cases[] = {
        {"raw to CSV", "a.raw", " --raw", ""},
        {"raw to .npy", "a.raw", " --format npy --raw", ""},
        {"WAV to CSV", "a.wav", "", ""},
        {"WAV to .npy", "a.wav", " --format npy", ""},
        {"WAV cut short", "cut.wav", "",
         "voxsift: warning: standard input declares 10.00 s of audio, holds 1.25 s; analysing the 1.25 s present\n"},
    };
    for (const case_& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string input = file_text(dir.file(c.file));
        const std::string analyze = cached_voxsift(dir) + " analyze --features 11" + c.options;
        const command_result from_file = run_command(analyze + " '" + dir.file(c.file) + "'");
        ASSERT_EQ(from_file.exit_code, 0) << from_file.err;
        // Guards the comparisons below, which two empty outputs would pass.
        ASSERT_FALSE(from_file.out.empty());
        const command_result piped = run_command(analyze + " -", input);
        EXPECT_EQ(piped.exit_code, 0);
        // Compared as a whole, so an intact stream must leave standard error empty. The run on the
        // file is not checked this way, as its warning carries the file's name.
        EXPECT_EQ(piped.err, c.warning);
        EXPECT_EQ(piped.out, from_file.out);
        // The output name has no ending, so the format comes from the case's options alone, as it
        // does for standard output.
        const command_result to_file = run_command(analyze + " - -o '" + dir.file("out") + "'", input);
        EXPECT_EQ(to_file.exit_code, 0) << to_file.err;
        EXPECT_EQ(file_text(dir.file("out")), from_file.out);
    }
}

// A WAV stream whose writer could not know its length (ffmpeg to a pipe leaves 0xFFFFFFFF,
// others 0) is read to its end without a warning, as the samples alone would be; the same
// header in a file on disk keeps its verdict: damaged, or no samples.
TEST(voxsift_analyze, a_wav_stream_of_unknown_length_is_read_to_its_end)
{
    temp_dir dir;
    // Passed to --bytes, so this counts bytes: 32123 / 16000 is 2.01 s. It is odd, so the WAV
    // files carry a pad byte after the samples.
    const std::size_t samples = 16000 * 2 + 123;
    wav_builder::from_options("--bytes " + std::to_string(samples)).write(dir.file("whole.wav"));
    // Takes exactly the sample bytes, leaving out the 44-byte header and the pad byte. A stream
    // read to its end may include that pad byte, but the row count stays the same: 32122 / 320 and
    // 32123 / 320 are both 100.
    std::ofstream(dir.file("samples.raw"), std::ios::binary) << file_text(dir.file("whole.wav")).substr(44, samples);
    const command_result from_raw = run_command(cached_voxsift(dir) + " analyze --raw '" + dir.file("samples.raw") + "'");
    ASSERT_EQ(from_raw.exit_code, 0) << from_raw.err;
    struct case_ {
        const char* name;
        const char* declared;
        int file_status;      // analyze of the same bytes as a file
        const char* file_err;  // after the file's name
    };
    // As a plain number 4294967295 is 268435.46 s, so the file on disk looks cut short and is
    // analysed with a warning. A declared 0 means a file without samples and is refused with
    // status 1.
    const case_ cases[] = {
        {"0xFFFFFFFF", "4294967295", 0,
         " declares 268435.46 s of audio, holds 2.01 s; analysing the 2.01 s present\n"},
        {"0", "0", 1, " is 8000 Hz mono 16-bit PCM but holds no samples\n"},
    };
    for (const case_& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string wav = dir.file(std::string("stream-") + c.name + ".wav");
        wav_builder::from_options("--bytes " + std::to_string(samples) + " --declare " + c.declared).write(wav);
        const std::string input = file_text(wav);
        const command_result piped = run_command(cached_voxsift(dir) + " analyze -", input);
        EXPECT_EQ(piped.exit_code, 0);
        EXPECT_EQ(piped.err, "");
        EXPECT_EQ(piped.out, from_raw.out);
        // The check command must reach the same verdict on the stream as analyze does, and report
        // the length it found, since the header has none to give.
        const command_result checked = run_command(voxsift() + " check -", input);
        EXPECT_EQ(checked.exit_code, 0);
        EXPECT_EQ(checked.out, "ok: 8000 Hz mono 16-bit PCM, 2.01 s\n");

        const command_result from_file = run_command(cached_voxsift(dir) + " analyze '" + wav + "'");
        EXPECT_EQ(from_file.exit_code, c.file_status);
        // The status decides the wording: a run that goes on says warning, one that stops says
        // refused.
        const std::string said = c.file_status == 0 ? "voxsift: warning: '" : "voxsift: refused: '";
        EXPECT_EQ(from_file.err, said + wav + "'" + c.file_err);
    }
    // A stream that ends after its header holds no samples.
    const command_result empty = run_command(voxsift() + " analyze -", file_text(dir.file("whole.wav")).substr(0, 40) +
                                                                         std::string("\xff\xff\xff\xff", 4));
    // The first 40 bytes are the header up to its data size field, and the four 0xFF bytes fill
    // that field, so the stream is a full 44-byte header with nothing behind it. An unknown length
    // does not excuse having no samples.
    EXPECT_EQ(empty.exit_code, 1);
    EXPECT_EQ(empty.err, "voxsift: standard input is 8000 Hz mono 16-bit PCM but holds no samples\n");
}

// Several files in one run: each output the bytes of that file analysed alone; a bad
// file is named, the others go on, and the run ends with a summary and status 1.
TEST(voxsift_analyze, many_files_give_the_outputs_of_single_runs)
{
    temp_dir dir;
    std::vector<std::string> good;
    // Lengths of 2000, 2777, 3554, 4331 and 5108 samples give 12, 17, 22, 27 and 31 rows, so
    // outputs written under each other's names could not go unnoticed.
    for (std::size_t i = 0; i < 5; ++i) {
        const auto pcm = tone_pcm(2000 + 777 * i);
        good.push_back(dir.file("in" + std::to_string(i) + ".wav"));
        ASSERT_EQ(save_memory_to_wav(pcm.data(), static_cast<unsigned>(pcm.size()), good.back().c_str()), 1);
    }
    std::ofstream(dir.file("bad.wav")) << "not audio";
    std::string inputs;
    for (std::size_t i = 0; i < good.size(); ++i) {
        inputs += " '" + good[i] + "'";
        // The bad file goes after the third good one, so there are good files on both sides of it
        // and the batch must get past it. It makes 6 inputs in all, as the summary says.
        if (i == 2) inputs += " '" + dir.file("bad.wav") + "'";
    }
    struct case_ {
        const char* name;
        const char* options;
        const char* ending;
    };
    const case_ cases[] = {
        {"csv, two at a time", " -j 2", ".csv"},
        {"npy, one at a time", " -j 1 --format npy", ".npy"},
        {"csv, default jobs", "", ".csv"},
    };
    int made = 0;
    for (const case_& c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder name for each case, so no file from an earlier case can stand in for a
        // missing output.
        const std::string out = dir.file("out" + std::to_string(++made));
        // A name ending in a separator is a folder to create.
        const command_result r = run_command(cached_voxsift(dir) + " analyze" + inputs + " --features 9 -o '" + out +
                                             "/'" + c.options);
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find("voxsift: refused: '" + dir.file("bad.wav") + "' is not a RIFF WAVE file"),
                  std::string::npos)
            << r.err;
        EXPECT_NE(r.err.find("voxsift: 1 of 6 files failed\n"), std::string::npos) << r.err;
        // The refusal and the summary, one line each, and nothing else.
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 2) << r.err;
        // A refused input must not leave an empty or partial output behind.
        EXPECT_FALSE(std::filesystem::exists(out + "/bad" + c.ending));
        for (std::size_t i = 0; i < good.size(); ++i) {
            // The single run has no --format and takes it from this ending, while the batch is
            // told by option, as its -o names a folder.
            const std::string single = dir.file("single" + std::to_string(i) + c.ending);
            const command_result alone = run_command(cached_voxsift(dir) + " analyze '" + good[i] +
                                                     "' --features 9 -o '" + single + "'");
            ASSERT_EQ(alone.exit_code, 0) << alone.err;
            const std::string batch = file_text(out + "/in" + std::to_string(i) + c.ending);
            // A missing file reads as empty text, so this shows that the batch really wrote the
            // output.
            EXPECT_FALSE(batch.empty());
            EXPECT_EQ(batch, file_text(single)) << i;
        }
    }
}

TEST(voxsift_analyze, an_existing_folder_as_output_takes_one_file_too)
{
    temp_dir dir;
    const auto pcm = tone_pcm(3000);
    ASSERT_EQ(save_memory_to_wav(pcm.data(), static_cast<unsigned>(pcm.size()), dir.file("one.wav").c_str()), 1);
    // The folder exists beforehand and is named without a separator at its end. The output inside
    // it takes the input's name with .csv in place of .wav.
    std::filesystem::create_directory(dir.file("out"));
    const command_result into = run_command(cached_voxsift(dir) + " analyze '" + dir.file("one.wav") + "' -o '" +
                                            dir.file("out") + "'");
    ASSERT_EQ(into.exit_code, 0) << into.err;
    const command_result alone = run_command(cached_voxsift(dir) + " analyze '" + dir.file("one.wav") + "'");
    EXPECT_EQ(file_text(dir.file("out/one.csv")), alone.out);
    // Without this, a missing output file and a silent run would compare as equal.
    EXPECT_FALSE(alone.out.empty());
}

TEST(voxsift_analyze, several_files_need_a_folder_of_distinct_outputs)
{
    temp_dir dir;
    const auto pcm = tone_pcm(2000);
    std::filesystem::create_directory(dir.file("a"));
    std::filesystem::create_directory(dir.file("b"));
    // The two x.wav files sit in different folders but would both become x.csv in the output
    // folder; y.wav clashes with neither.
    for (const char* name : {"a/x.wav", "b/x.wav", "y.wav"})
        ASSERT_EQ(save_memory_to_wav(pcm.data(), static_cast<unsigned>(pcm.size()), dir.file(name).c_str()), 1);
    std::ofstream(dir.file("plain")) << "a file";
    // A pair with distinct names, so the cases using it fail because of the output argument and
    // not because of a name clash.
    const std::string two = " '" + dir.file("a/x.wav") + "' '" + dir.file("y.wav") + "'";
    expect_tool_errors("analyze", {
        {"no folder", two, "need -o DIR", true},
        {"a file as folder", two + " -o '" + dir.file("plain") + "'", "is not a directory", true},
        {"same name twice", " '" + dir.file("a/x.wav") + "' '" + dir.file("b/x.wav") + "' -o '" + dir.file("out") + "/'",
         "would both write", true},
        {"a folder that does not exist", two + " -o '" + dir.file("x.csv") + "'",
         "the folder '" + dir.file("x.csv") + "' does not exist; several input files need -o DIR, an existing folder, "
         "or DIR/ to create it",
         true},
        {"standard input among others", " - '" + dir.file("y.wav") + "' -o '" + dir.file("out") + "/'",
         "standard input cannot be one of several inputs", true},
    });
    // The missing folder x.csv must not have been made as a file either, as it would be if the
    // name were taken for a single output.
    EXPECT_FALSE(std::filesystem::exists(dir.file("x.csv")));
}

// A name ending in .npy asks for NumPy's format unless --format says otherwise.
TEST(voxsift_analyze, the_output_name_picks_the_format_and_format_wins)
{
    temp_dir dir;
    const auto pcm = tone_pcm(4000);
    write_pcm(dir.file("a.raw"), pcm);
    struct case_ {
        const char* name;
        const char* output;
        const char* options;
        bool npy;
    };
    // In the last two cases the name and the option disagree, which is what shows that the option
    // wins.
    const case_ cases[] = {
        {"npy by name", "a.npy", "", true},
        {"csv by name", "a.csv", "", false},
        {"npy by a name in capitals", "c.NPY", "", true},
        {"explicit csv wins", "b.npy", " --format csv", false},
        {"explicit npy wins", "b.txt", " --format npy", true},
    };
    for (const case_& c : cases) {
        SCOPED_TRACE(c.name);
        const command_result r = run_command(voxsift() + " analyze --raw '" + dir.file("a.raw") + "' -o '" +
                                             dir.file(c.output) + "'" + c.options);
        ASSERT_EQ(r.exit_code, 0) << r.err;
        // Searching backwards from position 0 can match only at the start, so this tests for a
        // prefix: the byte 0x93 and NUMPY, with which a .npy file begins.
        EXPECT_EQ(file_text(dir.file(c.output)).rfind("\x93NUMPY", 0) == 0, c.npy);
    }
}

// --header names each column by its filter and the filter's centre; the lines after it are
// the output without it.
TEST(voxsift_analyze, a_header_names_the_columns_of_csv_output)
{
    temp_dir dir;
    write_pcm(dir.file("a.raw"), tone_pcm(4000));
    write_pcm(dir.file("b.raw"), tone_pcm(4000));
    // The reference without a header. It has no --features, so it also has the default number of
    // columns, which the names below put at 20.
    const std::string plain = run_command(voxsift() + " analyze --raw '" + dir.file("a.raw") + "'").out;
    // The names count from 0 and round the centre to whole Hz. The centres are evenly spaced on
    // the mel scale 2595 log10(1 + f / 700), in steps of 1 / (N + 2) of the value at 4000 Hz.
    // Filter 10 of 20 lies at 11/22 and filter 1 of 2 at 2/4, so both are at 1114 Hz.
    const std::string twenty =
        "filter_0_63Hz,filter_1_132Hz,filter_2_208Hz,filter_3_290Hz,filter_4_379Hz,filter_5_477Hz,filter_6_583Hz,"
        "filter_7_699Hz,filter_8_826Hz,filter_9_963Hz,filter_10_1114Hz,filter_11_1278Hz,filter_12_1457Hz,"
        "filter_13_1652Hz,filter_14_1864Hz,filter_15_2096Hz,filter_16_2349Hz,filter_17_2625Hz,filter_18_2925Hz,"
        "filter_19_3253Hz\n";
    struct case_ {
        const char* name;
        std::string command;
        std::string output;  // the file written, empty for standard output
        std::string header;
    };
    const case_ cases[] = {
        {"standard output", " analyze --header --raw '" + dir.file("a.raw") + "'", "", twenty},
        {"a file", " analyze --raw '" + dir.file("a.raw") + "' --header -o '" + dir.file("a.csv") + "'",
         dir.file("a.csv"), twenty},
        {"two filters", " analyze --raw '" + dir.file("b.raw") + "' --header --features 2 -o '" + dir.file("b.csv") + "'",
         dir.file("b.csv"), "filter_0_427Hz,filter_1_1114Hz\n"},
    };
    for (const case_& c : cases) {
        SCOPED_TRACE(c.name);
        const command_result r = run_command(voxsift() + c.command);
        ASSERT_EQ(r.exit_code, 0) << r.err;
        const std::string written = c.output.empty() ? r.out : file_text(c.output);
        ASSERT_EQ(written.substr(0, c.header.size()), c.header);
        // With two filters the values differ from the reference, so there only the header is
        // compared.
        if (c.header == twenty) {
            EXPECT_EQ(written.substr(c.header.size()), plain);
        }
    }
}

TEST(voxsift_analyze, filters_beyond_what_the_bins_separate_warn_once)
{
    temp_dir dir;
    write_pcm(dir.file("a.raw"), tone_pcm(4000));
    struct case_ {
        const char* name;
        const char* options;
        const char* warning;
    };
    // A 20 ms frame is 160 samples, which gives 80 bins. The limit itself is tested from both
    // sides: 80 filters pass without a word and 81 bring the warning.
    const case_ cases[] = {
        {"4096 filters at 20 ms", "--features 4096",
         "voxsift: warning: 4096 filters are more than the 80 frequency bins of a 20 ms frame can separate; many "
         "values will be the same or 0\n"},
        {"80 filters at 20 ms", "--features 80", ""},
        {"81 filters at 20 ms", "--features 81",
         "voxsift: warning: 81 filters are more than the 80 frequency bins of a 20 ms frame can separate; many "
         "values will be the same or 0\n"},
    };
    for (const case_& c : cases) {
        SCOPED_TRACE(c.name);
        const command_result r = run_command(voxsift() + " analyze --raw '" + dir.file("a.raw") + "' " + c.options);
        EXPECT_EQ(r.exit_code, 0);
        // Standard error must equal the warning as a whole, so a second copy of it, or one for
        // each frame, would fail.
        EXPECT_EQ(r.err, c.warning);
    }
}

// The tool's .npy output of a command line, its values; fails the test when it cannot.
npy_array npy_of(const std::string& command_line, const std::string& standard_input = "")
{
    const command_result r = run_command(command_line, standard_input);
    // EXPECT and not ASSERT: GoogleTest's ASSERT returns without a value, which a function
    // returning an array cannot do. After a failure the caller still gets an array and goes on.
    EXPECT_EQ(r.exit_code, 0) << r.err;
    const npy_array array = npy_array::read(std::vector<unsigned char>(r.out.begin(), r.out.end()));
    EXPECT_TRUE(array.ok) << array.problem;
    return array;
}

// Each option past the log mel values is its definition over the tool's own log mel
// output (numpy's computation of it), and gives the same bytes from a file, from a WAV
// stream and from raw samples on standard input; its CSV holds the same doubles.
TEST(voxsift_analyze, each_step_is_its_definition_over_the_tools_own_log_mel_values)
{
    temp_dir dir;
    // 16077 samples are 32154 bytes, and 32153 / 320 gives the 100 rows expected below.
    const auto pcm = tone_pcm(16000 + 77);
    ASSERT_EQ(save_memory_to_wav(pcm.data(), static_cast<unsigned>(pcm.size()), dir.file("a.wav").c_str()), 1);
    write_pcm(dir.file("a.raw"), pcm);
    const std::string wav_bytes = file_text(dir.file("a.wav"));
    const std::string raw_bytes(pcm.begin(), pcm.end());
    // The cache is shared by the runs below, so values from different inputs can be compared with
    // exact equality.
    const std::string tool = cached_voxsift(dir) + " analyze --features 20 --format npy";
    // Log mel values with no further step: the input from which the reference computes every case.
    const npy_array plain = npy_of(tool + " '" + dir.file("a.wav") + "'");
    ASSERT_EQ(plain.shape, (std::vector<std::size_t>{100, 20}));
    struct case_ {
        const char* name;
        const char* options;
        const char* reference;  // reference.py's steps
        std::size_t width;
    };
    // The width is the base columns times one more than the delta order: 20 filters with --deltas
    // 1 give 40, with --deltas 2 give 60, and 13 cepstra with --deltas 2 give 39. The second
    // number after dct is the lifter, 0 where none is given.
    const case_ cases[] = {
        {"13 cepstra", "--mfcc 13", "dct 13 0", 13},
        {"20 cepstra, liftered", "--mfcc 20 --lifter 22", "dct 20 22", 20},
        {"a lifter of 7.5", "--mfcc 13 --lifter 7.5", "dct 13 7.5", 13},
        {"first-order deltas", "--deltas 1", "deltas 1", 40},
        {"second-order deltas", "--deltas 2", "deltas 2", 60},
        {"normalised", "--cmvn", "cmvn", 20},
        {"all of them", "--mfcc 13 --lifter 22 --deltas 2 --cmvn", "dct 13 22 deltas 2 cmvn", 39},
    };
    for (const case_& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string run = tool + " " + c.options;
        const npy_array from_file = npy_of(run + " '" + dir.file("a.wav") + "'");
        ASSERT_EQ(from_file.shape, (std::vector<std::size_t>{100, c.width}));
        EXPECT_EQ(npy_of(run + " -", wav_bytes).values, from_file.values);
        EXPECT_EQ(npy_of(run + " --raw -", raw_bytes).values, from_file.values);
        // This command leaves out --features 20, relying on the default being the same.
        const command_result csv = run_command(cached_voxsift(dir) + " analyze " + c.options + " '" +
                                               dir.file("a.wav") + "'");
        std::vector<double> from_csv;
        // Joins the rows into one flat list, the order in which the .npy values are held.
        for (const std::vector<double>& row : parse_csv(csv.out)) from_csv.insert(from_csv.end(), row.begin(), row.end());
        // Exact equality is possible because 17 significant digits read back as the same double.
        EXPECT_EQ(from_csv, from_file.values);
        std::vector<double> want;
        std::string why;
        // When the reference cannot be computed, its reason is printed and this case ends without
        // failing; the comparisons between inputs and formats above have already been made.
        if (!numpy_reference(plain.values, 20, c.reference, want, why)) {
            std::printf("numpy comparison skipped: %s\n", why.c_str());
            continue;
        }
        ASSERT_EQ(want.size(), from_file.values.size());
        for (std::size_t i = 0; i < want.size(); ++i)
            ASSERT_NEAR(from_file.values[i], want[i], 1e-12 * std::max(1.0, std::fabs(want[i]))) << "value " << i;
    }
}

TEST(voxsift_analyze, a_header_names_the_columns_the_steps_make)
{
    temp_dir dir;
    write_pcm(dir.file("a.raw"), tone_pcm(2000));
    const command_result mfcc =
        run_command(voxsift() + " analyze --raw '" + dir.file("a.raw") + "' --header --mfcc 3 --deltas 2 --cmvn");
    ASSERT_EQ(mfcc.exit_code, 0) << mfcc.err;
    // Only the first line is compared. The base columns come first, then the first deltas marked
    // d_, then the second deltas marked dd_. --cmvn changes values but adds no column and no mark.
    EXPECT_EQ(mfcc.out.substr(0, mfcc.out.find('\n')),
              "mfcc_0,mfcc_1,mfcc_2,d_mfcc_0,d_mfcc_1,d_mfcc_2,dd_mfcc_0,dd_mfcc_1,dd_mfcc_2");
    const command_result mel =
        run_command(voxsift() + " analyze --raw '" + dir.file("a.raw") + "' --header --features 2 --deltas 1");
    ASSERT_EQ(mel.exit_code, 0) << mel.err;
    // The filter names are taken from the output itself, so this test depends on their order and
    // prefixes and not on the centre frequencies.
    const std::string filters = mel.out.substr(0, mel.out.find(','));
    EXPECT_EQ(filters.rfind("filter_0_", 0), 0u);
    // From after the first comma up to the next one. For filter_0_427Hz,filter_1_1114Hz, the first
    // name has 14 characters, the second starts at 15 and the next comma is at 30, which gives a
    // length of 30 - 14 - 1 = 15.
    const std::string second = mel.out.substr(filters.size() + 1, mel.out.find(',', filters.size() + 1) - filters.size() - 1);
    EXPECT_EQ(mel.out.substr(0, mel.out.find('\n')), filters + "," + second + ",d_" + filters + ",d_" + second);
}

// Options that do not go together are a command line the tool cannot take, named.
TEST(voxsift_analyze, refuses_steps_that_do_not_go_together)
{
    temp_dir dir;
    write_pcm(dir.file("a.raw"), tone_pcm(2000));
    const std::string raw = " --raw '" + dir.file("a.raw") + "'";
    struct case_ {
        const char* name;
        std::string options;
        std::string error;  // within standard error
    };
    // Where two options conflict, the whole sentence is expected; where a single value is out of
    // range, naming the option is enough.
    const case_ cases[] = {
        {"more cepstra than filters", raw + " --features 12 --mfcc 13",
         "voxsift: --mfcc 13: there are at most as many cepstral coefficients as mel filters (--features 12)\n"},
        {"a lifter without cepstra", raw + " --lifter 22", "voxsift: --lifter 22 weighs cepstra: give --mfcc N too\n"},
        {"a negative lifter", raw + " --mfcc 4 --lifter -1", "--lifter"},
        {"third-order deltas", raw + " --deltas 3", "--deltas"},
        {"no cepstra", raw + " --mfcc 0", "--mfcc"},
        {"--convert of raw input", raw + " --convert",
         "voxsift: --convert reads audio files with a header; --raw input is in the analysis format already\n"},
    };
    for (const case_& c : cases) {
        SCOPED_TRACE(c.name);
        const command_result r = run_command(voxsift() + " analyze" + c.options);
        // Status 2 marks a command line that cannot be taken, apart from the status 1 given for a
        // bad input file.
        EXPECT_EQ(r.exit_code, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find(c.error), std::string::npos) << r.err;
    }
}

TEST(voxsift_analyze, help_states_how_each_step_is_computed)
{
    const command_result r = run_command(voxsift() + " help analyze");
    ASSERT_EQ(r.exit_code, 0);
    // The texts are the formulas as a user would need them to repeat the steps. The delta weights
    // belong together: 10 is 4 + 1 + 0 + 1 + 4, and applying (-2 -1 0 1 2) / 10 twice gives (4 4 1
    // -4 -10 -4 1 4 4) / 100.
    for (const char* words : {"--mfcc N", "orthonormal DCT-II", "scipy.fft.dct(v, type=2, norm=\"ortho\")[:N]",
                              "1 + (L / 2) sin(pi n / L)", "(-2 -1 0 1 2) / 10", "(4 4 1 -4 -10 -4 1 4 4) / 100",
                              "standard deviation", "population", "SOXR_VHQ", "mean of its"})
        EXPECT_NE(r.out.find(words), std::string::npos) << words;
}

// One round trip per input format: what --convert reads of a file, or of the same bytes on
// standard input, is analysed as the converted samples are in the analysis format; check
// names the option, and without it the file is refused with it named.
TEST(voxsift_analyze, converts_each_input_format_and_names_the_option_where_it_is_needed)
{
    temp_dir dir;
    // The format is a libsndfile constant joining the container and the sample encoding.
    struct case_ {
        const char* name;
        const char* file;
        int format, rate, channels;
        bool stream;  // also from standard input
    };
    // The last entry is already in the analysis format, so --convert must leave its analysis
    // unchanged, and it is the one file the tool also takes without the option.
    const case_ cases[] = {
        {"16 kHz stereo WAV", "a.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 16000, 2, true},
        {"24-bit WAV at 44.1 kHz", "b.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 44100, 1, false},
        {"extensible header, float, 48 kHz stereo", "c.wav", SF_FORMAT_WAVEX | SF_FORMAT_FLOAT, 48000, 2, false},
        {"FLAC at 22.05 kHz", "d.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 22050, 1, true},
        {"Ogg Vorbis, 44.1 kHz stereo", "e.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 44100, 2, true},
        {"Opus, 48 kHz", "f.opus", SF_FORMAT_OGG | SF_FORMAT_OPUS, 48000, 1, false},
        {"MP3, 44.1 kHz stereo", "g.mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 44100, 2, false},
        {"8 kHz mono 16-bit PCM, as it is", "h.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 8000, 1, true},
    };
    const std::string tool = cached_voxsift(dir) + " analyze --format npy --mfcc 13 --deltas 1";
    for (const case_& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file(c.file);
        ASSERT_TRUE(write_sine_file(path, c.format, c.rate, c.channels));
        // The conversion is also done here, in the test's own process, to get the samples that the
        // tool is expected to analyse.
        converted_audio audio;
        std::string why;
        ASSERT_TRUE(audio.open_file(path, why)) << why;
        // One vector goes through the read calls until the input has ended, and what it holds then
        // is taken as the whole converted file.
        std::vector<unsigned char> pcm;
        while (!audio.ended()) ASSERT_TRUE(audio.read(pcm, why)) << why;
        write_pcm(dir.file("converted.raw"), pcm);

        const npy_array converted = npy_of(tool + " --convert '" + path + "'");
        // The rows are counted from the converted samples, not from the file's own rate or size.
        // The 26 columns are 13 cepstra and their first deltas.
        EXPECT_EQ(converted.shape, (std::vector<std::size_t>{(pcm.size() - 1) / 320, 26}));
        // Exact equality holds because both runs share the cache, and it shows that the tool
        // converts to the very samples obtained above.
        EXPECT_EQ(npy_of(tool + " --raw '" + dir.file("converted.raw") + "'").values, converted.values);
        if (c.stream) {
            EXPECT_EQ(npy_of(tool + " --convert -", file_text(path)).values, converted.values);
        }
        // The rate alone is enough to tell, as the 8000 Hz entry is the one that is also mono
        // 16-bit PCM.
        const bool plain = c.rate == 8000;
        const command_result check = run_command(voxsift() + " check '" + path + "'");
        const command_result refused = run_command(voxsift() + " analyze '" + path + "'");
        // Both commands must agree on the file: a status other than 0 exactly when it needs
        // converting.
        EXPECT_EQ(check.exit_code != 0, !plain);
        EXPECT_EQ(refused.exit_code != 0, !plain);
        if (plain) {
            EXPECT_EQ(npy_of(tool + " '" + path + "'").values, converted.values);
        } else {
            EXPECT_NE(check.out.find("voxsift analyze --convert"), std::string::npos) << check.out;
            EXPECT_NE(refused.err.find("voxsift analyze --convert"), std::string::npos) << refused.err;
        }
    }
}

// A batch takes the steps and the conversion for each file as a single run does.
TEST(voxsift_analyze, a_batch_takes_the_steps_as_single_runs_do)
{
    temp_dir dir;
    // The two inputs differ in container, rate and channels, so the batch has to set up the
    // conversion for each file separately.
    ASSERT_TRUE(write_sine_file(dir.file("a.flac"), SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 16000, 2));
    ASSERT_TRUE(write_sine_file(dir.file("b.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 8000, 1, 2.0));
    // The same options go to the batch and to the single runs. --cmvn works with statistics, so
    // values carried over from one file to the next would show up in the comparison.
    const std::string options = " --convert --mfcc 10 --deltas 2 --cmvn --header";
    const command_result batch = run_command(cached_voxsift(dir) + " analyze '" + dir.file("a.flac") + "' '" +
                                             dir.file("b.wav") + "' -o '" + dir.file("out") + "/'" + options);
    ASSERT_EQ(batch.exit_code, 0) << batch.err;
    for (const char* name : {"a", "b"}) {
        SCOPED_TRACE(name);
        // Puts back the ending, which the output name drops: a stands for a.flac and b for b.wav.
        const std::string input = dir.file(std::string(name) + (name[0] == 'a' ? ".flac" : ".wav"));
        const command_result alone = run_command(cached_voxsift(dir) + " analyze '" + input + "'" + options);
        ASSERT_EQ(alone.exit_code, 0) << alone.err;
        EXPECT_EQ(file_text(dir.file("out/" + std::string(name) + ".csv")), alone.out);
    }
}

// The cache makes a later run plan as the first did; a damaged or unusable cache is ignored.
TEST(voxsift_analyze, the_wisdom_cache_makes_runs_repeat_and_survives_damage)
{
    temp_dir dir;
    write_pcm(dir.file("a.raw"), tone_pcm(40000));
    const std::string run = cached_voxsift(dir) + " analyze --raw '" + dir.file("a.raw") + "' --features 40 --frame-ms 32";
    // The tool keeps its file in a folder of its own name below XDG_CACHE_HOME, which
    // cached_voxsift sets to the cache folder in the temporary directory.
    const std::string cache = dir.file("cache/voxsift/fftw-wisdom");

    const command_result first = run_command(run);
    ASSERT_EQ(first.exit_code, 0) << first.err;
    // FFTW's exported wisdom is text beginning this way, so the first run must have created the
    // folder and saved its plan.
    EXPECT_EQ(file_text(cache).rfind("(fftw-3", 0), 0u) << file_text(cache);
    const command_result second = run_command(run);
    EXPECT_EQ(second.exit_code, 0);
    EXPECT_EQ(second.out, first.out);

    // The damaged text keeps the right beginning, so a look at the first characters alone would
    // not reveal it; FFTW's own reading has to reject it.
    std::ofstream(cache, std::ios::trunc) << "(fftw-3.3 garbage ((( not wisdom";
    const command_result damaged = run_command(run);
    EXPECT_EQ(damaged.exit_code, 0);
    EXPECT_EQ(damaged.err, "");
    // Only the row counts are compared: without usable wisdom the run plans afresh and its last
    // digits may differ from the first run's.
    EXPECT_EQ(parse_csv(damaged.out).size(), parse_csv(first.out).size());
    // The damaged file must be replaced with new wisdom and not left in place or appended to.
    EXPECT_EQ(file_text(cache).find("garbage"), std::string::npos);
    EXPECT_EQ(file_text(cache).rfind("(fftw-3", 0), 0u);
    // Shows that the wisdom just written is used: this run repeats the damaged run's output byte
    // for byte.
    EXPECT_EQ(run_command(run).out, damaged.out);

    // A folder where the file should be: nothing to read and nothing written, no harm done.
    std::filesystem::remove(cache);
    // The file had to be removed first, since a directory cannot be created under a name that is
    // taken.
    std::filesystem::create_directory(cache);
    const command_result blocked = run_command(run);
    EXPECT_EQ(blocked.exit_code, 0);
    EXPECT_EQ(blocked.err, "");
    EXPECT_EQ(parse_csv(blocked.out).size(), parse_csv(first.out).size());
    EXPECT_TRUE(std::filesystem::is_directory(cache));
    // The folder must also stay empty, so a failed save leaves nothing inside it.
    EXPECT_TRUE(std::filesystem::is_empty(dir.file("cache/voxsift/fftw-wisdom")));
}

}  // namespace
