#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/exports/voxsift.h"
#include "tests/support/run_command.h"
#include "tests/support/tool_errors.h"

namespace {

std::string voxsift() { return built_program("voxsift"); }

std::vector<unsigned char> tone_pcm(std::size_t samples)
{
    std::vector<unsigned char> pcm;
    for (std::size_t n = 0; n < samples; ++n) {
        const auto s = static_cast<std::int16_t>((n * 7919) % 20000 - 10000);
        pcm.push_back(static_cast<unsigned char>(s & 0xFF));
        pcm.push_back(static_cast<unsigned char>((s >> 8) & 0xFF));
    }
    return pcm;
}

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
    std::ofstream(dir.file("a.raw"), std::ios::binary).write(reinterpret_cast<const char*>(pcm.data()), pcm.size());

    std::vector<double> expected(24 * 8);
    unsigned int count = 0;
    ASSERT_EQ(analyze_mem_to_mem(pcm.data(), static_cast<unsigned>(pcm.size()), 8, 20, expected.data(), &count), 1);
    ASSERT_EQ(count, 24u * 8);

    for (const std::string& source : {std::string("'") + dir.file("a.raw") + "'", std::string("-")}) {
        SCOPED_TRACE(source);
        const std::string input = source == "-" ? std::string(pcm.begin(), pcm.end()) : "";
        const command_result r = run_command(voxsift() + " analyze --raw " + source + " --features 8", input);
        ASSERT_EQ(r.exit_code, 0) << r.err;
        const auto rows = parse_csv(r.out);
        ASSERT_EQ(rows.size(), 24u);
        for (std::size_t f = 0; f < rows.size(); ++f) {
            ASSERT_EQ(rows[f].size(), 8u);
            for (std::size_t j = 0; j < 8; ++j) EXPECT_NEAR(rows[f][j], expected[f * 8 + j], 1e-9) << f << "," << j;
        }
        EXPECT_TRUE(prints_round_trip(r.out));
    }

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
    const auto pcm = tone_pcm(160);  // exactly one 20 ms frame: too short
    std::ofstream(dir.file("short.raw"), std::ios::binary).write(reinterpret_cast<const char*>(pcm.data()), pcm.size());

    expect_tool_errors("analyze", {
        {"missing file", "--raw '" + dir.file("none.raw") + "'", "none.raw", true},
        {"too short", "--raw '" + dir.file("short.raw") + "'", "too short", true},
        {"rejected option", "--raw '" + dir.file("short.raw") + "' --features 0", "--features", false},
    });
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

// A Python that has NumPy: the one on the PATH, or the system's own.
std::string python_with_numpy()
{
    for (const char* candidate : {"python3", "/usr/bin/python3"})
        if (run_command(std::string(candidate) + " -c 'import numpy'").exit_code == 0) return candidate;
    return "";
}

TEST(voxsift_analyze, a_wav_file_gives_the_same_csv_as_its_raw_samples)
{
    temp_dir dir;
    const auto pcm = tone_pcm(4000);
    std::ofstream(dir.file("a.raw"), std::ios::binary).write(reinterpret_cast<const char*>(pcm.data()), pcm.size());
    ASSERT_EQ(save_memory_to_wav(pcm.data(), static_cast<unsigned>(pcm.size()), dir.file("a.wav").c_str()), 1);

    const std::string options = " --features 12 --frame-ms 25";
    const command_result raw = run_command(voxsift() + " analyze --raw '" + dir.file("a.raw") + "'" + options);
    const command_result wav = run_command(voxsift() + " analyze '" + dir.file("a.wav") + "'" + options);
    ASSERT_EQ(raw.exit_code, 0) << raw.err;
    ASSERT_EQ(wav.exit_code, 0) << wav.err;
    ASSERT_EQ(parse_csv(wav.out).size(), 19u);
    const auto a = parse_csv(raw.out), b = parse_csv(wav.out);
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t f = 0; f < a.size(); ++f) {
        ASSERT_EQ(a[f].size(), b[f].size());
        for (std::size_t j = 0; j < a[f].size(); ++j) EXPECT_NEAR(a[f][j], b[f][j], 1e-9) << f << "," << j;
    }
}

TEST(voxsift_analyze, npy_output_loads_in_numpy_with_the_csv_values)
{
    const std::string python = python_with_numpy();
    if (python.empty()) GTEST_SKIP() << "no Python with NumPy on this machine";
    temp_dir dir;
    const auto pcm = tone_pcm(3000);
    ASSERT_EQ(save_memory_to_wav(pcm.data(), static_cast<unsigned>(pcm.size()), dir.file("a.wav").c_str()), 1);

    const std::string base = voxsift() + " analyze '" + dir.file("a.wav") + "' --features 7";
    const command_result csv = run_command(base);
    ASSERT_EQ(csv.exit_code, 0) << csv.err;
    const command_result npy = run_command(base + " --format npy -o '" + dir.file("a.npy") + "'");
    ASSERT_EQ(npy.exit_code, 0) << npy.err;

    const command_result loaded = run_command(
        python + " -c 'import numpy, sys; a = numpy.load(sys.argv[1]); print(a.dtype, a.shape); "
                 "numpy.savetxt(sys.stdout, a, fmt=\"%.17g\", delimiter=\",\")' '" + dir.file("a.npy") + "'");
    ASSERT_EQ(loaded.exit_code, 0) << loaded.err;
    const std::size_t first_line = loaded.out.find('\n');
    EXPECT_EQ(loaded.out.substr(0, first_line), "float64 (18, 7)");
    // Another process may plan FFTW differently: equal to rounding, as between any two runs.
    const auto from_npy = parse_csv(loaded.out.substr(first_line + 1)), from_csv = parse_csv(csv.out);
    ASSERT_EQ(from_npy.size(), from_csv.size());
    for (std::size_t f = 0; f < from_npy.size(); ++f) {
        ASSERT_EQ(from_npy[f].size(), from_csv[f].size());
        for (std::size_t j = 0; j < from_npy[f].size(); ++j)
            EXPECT_NEAR(from_npy[f][j], from_csv[f][j], 1e-9) << f << "," << j;
    }
}

TEST(voxsift_analyze, wav_input_errors_are_one_sentence_on_stderr)
{
    temp_dir dir;
    const auto pcm = tone_pcm(4000);
    ASSERT_EQ(save_memory_to_wav(pcm.data(), static_cast<unsigned>(pcm.size()), dir.file("a.wav").c_str()), 1);
    std::ofstream(dir.file("text.wav")) << "not audio";
    expect_tool_errors("analyze", {
        {"both inputs", "'" + dir.file("a.wav") + "' --raw '" + dir.file("a.wav") + "'", "not both", true},
        {"no input", "--features 8", "either", true},
        {"not a WAV file", "'" + dir.file("text.wav") + "'", "not a RIFF WAVE file", true},
        {"missing WAV file", "'" + dir.file("none.wav") + "'", "could not be opened", true},
        {"unknown format", "'" + dir.file("a.wav") + "' --format xml", "--format", false},
    });
}

}  // namespace
