/*
 * Runs the built tool as a child process and checks where its log messages go: into one file under
 * the directory given with --log-dir, onto standard error with --verbose, and nowhere when neither
 * is given. Each test works in its own temp_dir and judges a run by its exit status, its two
 * output streams and the files it leaves. Runs without a log option serve as the reference, so the
 * tests show that logging does not change the outcome of a command. Known trace lines are the
 * evidence that messages really reached the chosen place.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "common/system/filesystem.h"
#include "tests/support/file_bytes.h"
#include "tests/support/log_lines.h"
#include "tests/support/run_command.h"

namespace {

std::string voxsift() { return built_program("voxsift"); }

// Half a second of a ramp: enough for a few frames of analysis.
std::string make_raw(const temp_dir& dir)
{
    // 8000 bytes are 4000 samples of 16 bits, which last half a second at 8000 samples a second.
    std::vector<unsigned char> pcm(8000);
    // The remainder stays below 251, so the cast loses nothing: byte 6 is 222, byte 7 is 259 - 251
    // = 8. The bytes are the same in every run, which lets the outputs of separate runs be
    // compared.
    for (std::size_t i = 0; i < pcm.size(); ++i) pcm[i] = static_cast<unsigned char>((i * 37) % 251);
    write_file_bytes(dir.file("in.raw"), pcm);
    return dir.file("in.raw");
}

// Whether the text holds the export's closing trace as a whole log line.
bool has_trace_line(const std::string& text)
{
    // Steps from one "\r\n" to the next; `end + 2` moves past the pair. Text after the last pair
    // is not looked at, so a line that was cut off does not count as a trace.
    std::size_t start = 0;
    for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
        std::string time, tid, rest;
        // split_log_line separates the message from what precedes it, and the message must then
        // match exactly. The count of 96 belongs to the audio of make_raw analyzed with --features
        // 4; changing either means changing this text.
        if (split_log_line(text.substr(start, end + 2 - start), time, tid, rest) &&
            rest == "voxsift_engine.analyze_memory -- ok, total feature count = 96")
            return true;
    }
    return false;
}

std::size_t line_count(const std::string& text) { return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')); }

// One run without logging gives the expected number of rows. The option is then tried on both
// sides of the command name, and the two directories are examined once both runs have ended and
// their logs are closed.
TEST(voxsift_log_options, log_dir_puts_the_messages_into_a_daily_file)
{
    temp_dir dir;
    const std::string raw = make_raw(dir);
    const command_result plain = run_command(voxsift() + " analyze --raw '" + raw + "' --features 4");
    ASSERT_EQ(plain.exit_code, 0) << plain.err;
    // The test creates neither "a" nor "a/b", so the first case also needs the tool to make a
    // nested directory. Separate directories keep one run's file from being counted for the other.
    struct case_ {
        const char* name;
        std::string args;
    } cases[] = {
        {"before the command", " --log-dir '" + dir.file("a/b") + "' analyze --raw '" + raw + "' --features 4"},
        {"after the command", " analyze --raw '" + raw + "' --features 4 --log-dir '" + dir.file("c") + "'"},
    };
    for (const case_& c : cases) {
        SCOPED_TRACE(c.name);
        const command_result r = run_command(voxsift() + c.args);
        ASSERT_EQ(r.exit_code, 0) << r.err;
        // Another process may plan the transform differently: the same rows, not the same digits.
        EXPECT_EQ(line_count(r.out), line_count(plain.out));
        // With a log directory the messages go to the file alone, not to standard error as well.
        EXPECT_EQ(r.err, "");
    }
    for (const char* sub : {"a/b", "c"}) {
        SCOPED_TRACE(sub);
        std::vector<std::string> files;
        ASSERT_TRUE(filesystem::directory_get_files(dir.file(sub), files));
        ASSERT_EQ(files.size(), 1u);
        const std::string name = std::filesystem::path(files[0]).filename().string();
        // The pattern is voxsift_NNNN-NN-NN.log: 8 + 4 + 1 + 2 + 1 + 2 + 4 = 22 characters. The
        // size is tested first, so the positions after it are within the name.
        EXPECT_TRUE(name.size() == 22 && name.compare(0, 8, "voxsift_") == 0 && all_digits(name.substr(8, 4)) &&
                    name[12] == '-' && all_digits(name.substr(13, 2)) && name[15] == '-' &&
                    all_digits(name.substr(16, 2)) && name.compare(18, 4, ".log") == 0)
            << name;
        const std::string text = read_file_text(files[0]);
        // A banner's border is 120 dashes and a line end. The file must open with one, followed
        // directly by the start message indented by 41 spaces, and must finish with another.
        const std::string rule = std::string(120, '-') + "\r\n";
        // Opening banner, the export's two traces, closing banner: the log lived for the whole command.
        EXPECT_EQ(text.find(rule + std::string(41, ' ') + "Log started at "), 0u);
        EXPECT_TRUE(has_trace_line(text)) << text;
        EXPECT_NE(text.find("Log closed at "), std::string::npos);
        EXPECT_EQ(text.substr(text.size() - rule.size()), rule);
    }
}

// The features stay on standard output while the messages go to standard error, so the output can
// still be piped.
TEST(voxsift_log_options, verbose_prints_the_messages_on_standard_error)
{
    temp_dir dir;
    const std::string raw = make_raw(dir);
    const command_result r = run_command(voxsift() + " --verbose analyze --raw '" + raw + "' --features 4");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_FALSE(r.out.empty());
    EXPECT_TRUE(has_trace_line(r.err)) << r.err;
    // The last thing written is a whole log line, line end included.
    EXPECT_EQ(r.err.substr(r.err.size() - 2), "\r\n");

    const command_result quiet = run_command(voxsift() + " analyze --raw '" + raw + "' --features 4");
    ASSERT_EQ(quiet.exit_code, 0);
    EXPECT_EQ(quiet.err, "");
}

TEST(voxsift_log_options, a_log_directory_that_cannot_be_made_fails_the_command)
{
    temp_dir dir;
    const std::string raw = make_raw(dir);
    // A regular file stands where the path needs a directory, so creating "file/logs" fails
    // whatever rights the user running the test has.
    write_file_bytes(dir.file("file"), {1, 2, 3});
    const std::string bad = dir.file("file") + "/logs";
    const command_result r = run_command(voxsift() + " --log-dir '" + bad + "' analyze --raw '" + raw + "'");
    EXPECT_EQ(r.exit_code, 1);
    // No rows come out: the command gives up before it prints any features.
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "voxsift: could not open a log file in '" + bad + "'\n");
}

TEST(voxsift_log_options, log_dir_and_verbose_exclude_each_other)
{
    temp_dir dir;
    const std::string raw = make_raw(dir);
    const command_result r =
        run_command(voxsift() + " --verbose --log-dir '" + dir.file("logs") + "' analyze --raw '" + raw + "'");
    EXPECT_NE(r.exit_code, 0);
    EXPECT_EQ(r.out, "");
    // This fragment fits whichever of the two options the message names first.
    EXPECT_NE(r.err.find(" excludes --"), std::string::npos) << r.err;
    // The refusal comes before any log is opened, so the directory is not even created.
    EXPECT_FALSE(filesystem::file_exists(dir.file("logs")));
}

TEST(voxsift_log_options, every_command_accepts_them_after_its_own_options)
{
    temp_dir dir;
    const std::string raw = make_raw(dir);
    const std::string wav = dir.file("in.wav");
    // check and plot need a WAV file, so the tool itself makes one from the raw samples first.
    ASSERT_EQ(run_command(voxsift() + " wav --raw '" + raw + "' -o '" + wav + "'").exit_code, 0);
    struct case_ {
        const char* name;
        std::string args;
    } cases[] = {
        {"analyze", "analyze --raw '" + raw + "' --features 4"},
        {"check", "check '" + wav + "'"},
        {"plot", "plot '" + wav + "' -o '" + dir.file("out.png") + "'"},
        {"wav", "wav --raw '" + raw + "' -o '" + dir.file("out.wav") + "'"},
    };
    for (const case_& c : cases) {
        SCOPED_TRACE(c.name);
        // The plain run sets the expected exit status. The test asks only that logging leaves it
        // unchanged, not that it is 0.
        const command_result plain = run_command(voxsift() + " " + c.args);
        const std::string logs = dir.file(std::string("logs_") + c.name);
        const command_result logged = run_command(voxsift() + " " + c.args + " --log-dir '" + logs + "'");
        EXPECT_EQ(logged.exit_code, plain.exit_code) << logged.err;
        std::vector<std::string> files;
        ASSERT_TRUE(filesystem::directory_get_files(logs, files));
        ASSERT_EQ(files.size(), 1u);
        // The closing banner shows that the log was really opened and then shut in order, not just
        // that the option was accepted.
        EXPECT_NE(read_file_text(files[0]).find("Log closed at "), std::string::npos);
        const command_result verbose = run_command(voxsift() + " " + c.args + " --verbose");
        EXPECT_EQ(verbose.exit_code, plain.exit_code) << verbose.err;
        // These are the parser's words for an argument it does not know.
        EXPECT_EQ(verbose.err.find("not expected"), std::string::npos) << verbose.err;
    }
}

// By themselves the RTP commands show none of the libraries' messages; the global options
// get every message of the libraries and of the command's stream.
TEST(voxsift_log_options, rtp_commands_send_their_stream_messages_to_the_chosen_log)
{
    temp_dir dir;
    // Neither case needs a partner: ping sends UDP datagrams, which go out whether or not anyone
    // listens, and record takes port 0, which lets the system choose a free one. The 172 bytes are
    // a 12-byte RTP header and 160 bytes of payload.
    struct case_ {
        const char* name;
        std::string args;
        const char* trace;
    } cases[] = {
        {"ping", "ping 127.0.0.1:9 --count 2 --sleep 0", "vs_rtp_media_stream.ping_remote -- sending 172 bytes"},
        {"record", "record --listen 127.0.0.1:0 --seconds 1 -o '" + dir.file("none.wav") + "'",
         "voxsift_engine.voxsift_stream_start_collect -- ptr = "},
    };
    for (const case_& c : cases) {
        SCOPED_TRACE(c.name);
        const command_result plain = run_command(voxsift() + " " + c.args);
        // Without this check the two below would prove little, as the trace might be printed
        // regardless of the options.
        EXPECT_EQ(plain.err.find(c.trace), std::string::npos) << plain.err;

        const std::string logs = dir.file(std::string("logs_") + c.name);
        // The option stands before the command here and after it in the verbose run, so both
        // positions are covered.
        const command_result logged = run_command(voxsift() + " --log-dir '" + logs + "' " + c.args);
        EXPECT_EQ(logged.exit_code, plain.exit_code) << logged.err;
        std::vector<std::string> files;
        ASSERT_TRUE(filesystem::directory_get_files(logs, files));
        ASSERT_EQ(files.size(), 1u);
        EXPECT_NE(read_file_text(files[0]).find(c.trace), std::string::npos);

        const command_result verbose = run_command(voxsift() + " " + c.args + " --verbose");
        EXPECT_EQ(verbose.exit_code, plain.exit_code) << verbose.err;
        EXPECT_NE(verbose.err.find(c.trace), std::string::npos) << verbose.err;
    }
}

}  // namespace
