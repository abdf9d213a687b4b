// Cases that need pipes the test holds open, a process's threads, processor affinity or
// resource limits: POSIX only.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "analysis/exports/voxsift.h"
#include "tests/support/file_bytes.h"
#include "tests/support/npy_array.h"
#include "tests/support/run_command.h"

extern char** environ;

namespace {

constexpr int WAIT_MS = 10000;  // generous: the tool answers in far less
#if defined(__SANITIZE_THREAD__)
constexpr std::size_t RUNTIME_THREADS = 1;  // ThreadSanitizer's own, beside the program's
#else
constexpr std::size_t RUNTIME_THREADS = 0;
#endif

// voxsift (or a program that runs it) beside the test: its standard input a pipe the test
// writes, its standard output a pipe the test reads, its standard error a file.
class piped_tool {
public:
    piped_tool(std::vector<std::string> args, const std::string& err_file, const std::string& cache)
    {
        int in[2], out[2];
        if (pipe(in) != 0 || pipe(out) != 0) return;
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        std::vector<std::string> env_text = {"XDG_CACHE_HOME=" + cache};
        for (char** e = environ; *e != nullptr; ++e)
            if (std::string(*e).rfind("XDG_CACHE_HOME=", 0) != 0) env_text.push_back(*e);
        std::vector<char*> envp;
        for (std::string& e : env_text) envp.push_back(e.data());
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addopen(&actions, 2, err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        for (int fd : {in[0], in[1], out[0], out[1]}) posix_spawn_file_actions_addclose(&actions, fd);
        if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(in[0]);
        close(out[1]);
        to_tool = in[1];
        from_tool = out[0];
    }
    ~piped_tool()
    {
        close_input();
        if (from_tool >= 0) close(from_tool);
        if (pid > 0 && !ended) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }

    bool write_input(const std::vector<unsigned char>& bytes, std::size_t first, std::size_t count) const
    {
        for (std::size_t done = 0; done < count;) {
            const ssize_t n = write(to_tool, bytes.data() + first + done, count - done);
            if (n <= 0) return false;
            done += static_cast<std::size_t>(n);
        }
        return true;
    }
    void close_input()
    {
        if (to_tool >= 0) close(to_tool);
        to_tool = -1;
    }
    // What the tool wrote until it holds `lines` lines, or until the end (lines 0) or WAIT_MS.
    std::string read_output(std::size_t lines)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(WAIT_MS);
        while (lines == 0 || count_lines() < lines) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            if (left.count() <= 0) break;
            pollfd ready = {from_tool, POLLIN, 0};
            if (poll(&ready, 1, static_cast<int>(left.count())) <= 0) break;
            char bytes[65536];
            const ssize_t n = read(from_tool, bytes, sizeof bytes);
            if (n <= 0) break;
            text.append(bytes, static_cast<std::size_t>(n));
        }
        return text;
    }
    bool running() const { return pid > 0 && waitpid(pid, nullptr, WNOHANG) == 0; }
    // The threads of the process, as /proc lists them.
    std::size_t threads() const
    {
        std::error_code ec;
        std::size_t count = 0;
        for (auto it = std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec);
             !ec && it != std::filesystem::directory_iterator(); it.increment(ec))
            ++count;
        return count;
    }
    int wait()
    {
        int status = 0;
        waitpid(pid, &status, 0);
        ended = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    pid_t pid = -1;

private:
    std::size_t count_lines() const { return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')); }

    int to_tool = -1, from_tool = -1;
    bool ended = false;
    std::string text;
};

std::vector<unsigned char> ramp_pcm(std::size_t bytes)
{
    std::vector<unsigned char> pcm(bytes);
    for (std::size_t k = 0; k < bytes; ++k) pcm[k] = static_cast<unsigned char>((k * 7919 + k / 2) % 251);
    return pcm;
}

std::string first_lines(const std::string& text, std::size_t lines)
{
    std::size_t at = 0;
    for (std::size_t i = 0; i < lines && at != std::string::npos; ++i) {
        at = text.find('\n', at);
        if (at != std::string::npos) ++at;
    }
    return at == std::string::npos ? text : text.substr(0, at);
}

// The entries of a folder, to see that nothing was left behind.
std::set<std::string> entries(const std::string& folder)
{
    std::set<std::string> names;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(folder, ec)) names.insert(e.path().filename().string());
    return names;
}

// On a terminal a batch shows a progress line; util-linux's script gives it one.
TEST(voxsift_analyze, a_batch_on_a_terminal_shows_its_progress)
{
    if (run_command("command -v script").exit_code != 0) GTEST_SKIP() << "no script(1) to make a terminal";
    temp_dir dir;
    const std::vector<unsigned char> pcm(16001, 7);
    std::string inputs;
    for (const char* name : {"a.wav", "b.wav", "c.wav"}) {
        ASSERT_EQ(save_memory_to_wav(pcm.data(), static_cast<unsigned>(pcm.size()), dir.file(name).c_str()), 1);
        inputs += " '" + dir.file(name) + "'";
    }
    const command_result r = run_command("script -qec \"" + built_program("voxsift") + " analyze" + inputs + " -o '" +
                                         dir.file("out") + "/' -j 1\" /dev/null");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.out.find("\r\033[Kanalysed 1 of 3 files, 1.0 s of audio, "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\r\033[Kanalysed 3 of 3 files, 3.0 s of audio, "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("x real time"), std::string::npos) << r.out;
}

// A pipe's frames are written as their bytes arrive, long before the input ends, and the
// whole is what the same bytes in a file give.
TEST(voxsift_analyze, frames_from_a_pipe_are_written_as_they_arrive)
{
    temp_dir dir;
    const std::vector<unsigned char> pcm = ramp_pcm(320 * 100 + 50);
    write_file_bytes(dir.file("in.raw"), pcm);
    const std::string cache = dir.file("cache");
    const command_result from_file = run_command("XDG_CACHE_HOME='" + cache + "' " + built_program("voxsift") +
                                                 " analyze --raw '" + dir.file("in.raw") + "' --features 9");
    ASSERT_EQ(from_file.exit_code, 0) << from_file.err;

    piped_tool tool({built_program("voxsift"), "analyze", "--raw", "-", "--features", "9"}, dir.file("err"), cache);
    ASSERT_GT(tool.pid, 0);
    // Ten frames and the byte that lets the tenth in; then the input pauses.
    ASSERT_TRUE(tool.write_input(pcm, 0, 320 * 10 + 1));
    EXPECT_EQ(tool.read_output(10), first_lines(from_file.out, 10));
    EXPECT_TRUE(tool.running()) << "the input is still open";
    ASSERT_TRUE(tool.write_input(pcm, 320 * 10 + 1, pcm.size() - (320 * 10 + 1)));
    tool.close_input();
    EXPECT_EQ(tool.read_output(0), from_file.out);
    EXPECT_EQ(tool.wait(), 0) << read_file_text(dir.file("err"));
}

// The default jobs are the processors the process may run on, not all of the machine's:
// one thread per processor analyses, one reads, the calling one writes.
TEST(voxsift_analyze, the_default_jobs_are_the_processors_it_may_use)
{
    if (run_command("command -v taskset").exit_code != 0) GTEST_SKIP() << "no taskset(1)";
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
    std::vector<int> cpus;
    for (int c = 0; c < CPU_SETSIZE; ++c)
        if (CPU_ISSET(c, &allowed)) cpus.push_back(c);
    temp_dir dir;
    struct case_ {
        const char* name;
        std::size_t processors;
    };
    const case_ cases[] = {{"one processor", 1}, {"two processors", 2}};
    for (const case_& c : cases) {
        SCOPED_TRACE(c.name);
        if (cpus.size() < c.processors) continue;
        std::string list;
        for (std::size_t i = 0; i < c.processors; ++i) list += (i ? "," : "") + std::to_string(cpus[i]);
        // Standard input stays open and empty: the tool waits with all its threads started.
        piped_tool tool({"taskset", "-c", list, built_program("voxsift"), "analyze", "--raw", "-"}, dir.file("err"),
                        dir.file("cache"));
        ASSERT_GT(tool.pid, 0);
        const std::size_t expected = c.processors + 2 + RUNTIME_THREADS;
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(WAIT_MS);
        while (tool.threads() < expected && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // A count of all the machine's processors would have shown by now.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        EXPECT_EQ(tool.threads(), expected);
        tool.close_input();
        EXPECT_EQ(tool.wait(), 1);
        EXPECT_EQ(read_file_text(dir.file("err")), "voxsift: standard input is empty\n");
    }
}


// Ctrl-C stops the analysis of a file and takes its unfinished output away.
TEST(voxsift_analyze, ctrl_c_stops_the_analysis_and_leaves_no_output)
{
    temp_dir dir;
    std::filesystem::create_directory(dir.file("out"));
    // Two GiB of silence that takes no disk: seconds of work in frames of one second.
    write_file_bytes(dir.file("long.raw"), {});
    std::filesystem::resize_file(dir.file("long.raw"), 2ull << 30);
    piped_tool tool({built_program("voxsift"), "analyze", "--raw", dir.file("long.raw"), "--frame-ms", "1000",
                     "--features", "1", "-j", "1", "-o", dir.file("out/x.csv")},
                    dir.file("err"), dir.file("cache"));
    ASSERT_GT(tool.pid, 0);
    // The output's temporary file shows that the analysis has begun.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(WAIT_MS);
    while (entries(dir.file("out")).empty() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_FALSE(entries(dir.file("out")).empty());
    ASSERT_EQ(kill(tool.pid, SIGINT), 0);
    EXPECT_EQ(tool.wait(), 1);
    EXPECT_EQ(read_file_text(dir.file("err")), "voxsift: interrupted while analysing '" + dir.file("long.raw") + "'\n");
    EXPECT_EQ(entries(dir.file("out")), std::set<std::string>{});
}

// A write that the file size limit stops leaves no half-written output and no temporary
// file: a new output is not made, an old one stays as it was.
TEST(voxsift_output, a_failed_write_leaves_the_old_output_or_none)
{
    temp_dir dir;
    const std::vector<unsigned char> pcm = ramp_pcm(16000 * 10);
    write_file_bytes(dir.file("in.raw"), pcm);
    ASSERT_EQ(save_memory_to_wav(pcm.data(), static_cast<unsigned>(pcm.size()), dir.file("a.wav").c_str()), 1);
    ASSERT_EQ(save_memory_to_wav(pcm.data(), static_cast<unsigned>(pcm.size()), dir.file("b.wav").c_str()), 1);
    struct case_ {
        const char* name;
        std::string args;    // OUT for the output folder
        std::string output;  // in OUT; "" for a batch, which writes a.csv and b.csv
        std::string says;
    };
    const std::string in = "'" + dir.file("in.raw") + "'", a = "'" + dir.file("a.wav") + "'",
                      b = "'" + dir.file("b.wav") + "'";
    const case_ cases[] = {
        {"CSV", "analyze --raw " + in + " -o OUT/x.csv", "x.csv", "(File too large)"},
        {".npy", "analyze --raw " + in + " -o OUT/x.npy", "x.npy", "(File too large)"},
        {"a batch", "analyze " + a + " " + b + " -o OUT/", "", "2 of 2 files failed"},
        {"PNG", "plot " + a + " -o OUT/x.png", "x.png", "(File too large)"},
        {"WAV", "wav --raw " + in + " -o OUT/x.wav", "x.wav", "(File too large)"},
    };
    int round = 0;
    for (const case_& c : cases) {
        for (const bool existing : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (existing ? ", over an old file" : ", a new file"));
            if (existing && c.output.empty()) continue;
            const std::string out = dir.file("out" + std::to_string(++round));
            std::filesystem::create_directory(out);
            if (existing) write_file_bytes(out + "/" + c.output, {'o', 'l', 'd'});
            std::string args = c.args;
            for (std::size_t at; (at = args.find("OUT")) != std::string::npos;) args.replace(at, 3, out);
            // 8 blocks of 512 bytes: far less than any of these outputs.
            const command_result r = run_command("XDG_CACHE_HOME='" + dir.file("cache") + "'; export XDG_CACHE_HOME; "
                                                 "ulimit -f 8 && " + built_program("voxsift") + " " + args);
            EXPECT_EQ(r.exit_code, 1);
            EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
            const std::set<std::string> left = entries(out);
            EXPECT_EQ(left, existing ? std::set<std::string>{c.output} : std::set<std::string>{});
            if (existing) {
                EXPECT_EQ(read_file_text(out + "/" + c.output), "old");
            }
        }
    }
}

// Memory that runs out is named as such with the file, exit 1; an input of any length
// is analysed in little memory.
TEST(voxsift_output, memory_running_short_is_an_error_and_a_long_input_needs_little)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer's shadow memory does not fit under an address space limit";
#endif
    temp_dir dir;
    // 512 MiB of silence that takes no disk: more than the limit below.
    const std::uint64_t bytes = 512ull << 20;
    write_file_bytes(dir.file("long.raw"), {});
    std::filesystem::resize_file(dir.file("long.raw"), bytes);
    std::vector<unsigned char> header = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ',
                                         16, 0, 0, 0, 1, 0, 1, 0, 0x40, 0x1F, 0, 0, 0x80, 0x3E, 0, 0,
                                         2, 0, 16, 0, 'd', 'a', 't', 'a', 0, 0, 0, 0};
    const std::uint64_t data = bytes - header.size();
    for (int i = 0; i < 4; ++i) header[40 + i] = static_cast<unsigned char>(data >> (8 * i));
    write_file_bytes(dir.file("long.wav"), header);
    std::filesystem::resize_file(dir.file("long.wav"), bytes);
    struct case_ {
        const char* name;
        std::string args;
        int status;
        std::string err;
    };
    const std::string raw = dir.file("long.raw"), wav = dir.file("long.wav");
    const case_ cases[] = {
        {"wav takes its input whole", "wav --raw '" + raw + "' -o '" + dir.file("x.wav") + "'", 1,
         "voxsift: out of memory while reading '" + raw + "'\n"},
        {"plot keeps every frame's values", "plot '" + wav + "' -j 2 -o '" + dir.file("x.png") + "'", 1,
         "voxsift: out of memory while analysing '" + wav + "'\n"},
        {"analyze reads run by run", "analyze --raw '" + raw + "' --features 1 -j 2 -o '" + dir.file("x.npy") + "'", 0,
         ""},
    };
    for (const case_& c : cases) {
        SCOPED_TRACE(c.name);
        // 256 MiB of address space: half the input.
        const command_result r = run_command("XDG_CACHE_HOME='" + dir.file("cache") + "'; export XDG_CACHE_HOME; "
                                             "ulimit -v 262144 && " + built_program("voxsift") + " " + c.args);
        EXPECT_EQ(r.exit_code, c.status);
        EXPECT_EQ(r.err, c.err);
    }
    EXPECT_FALSE(std::filesystem::exists(dir.file("x.wav")));
    EXPECT_FALSE(std::filesystem::exists(dir.file("x.png")));
    const npy_array features = npy_array::read(read_file_bytes(dir.file("x.npy")));
    ASSERT_TRUE(features.ok) << features.problem;
    EXPECT_EQ(features.shape, (std::vector<std::size_t>{static_cast<std::size_t>((bytes - 1) / 320), 1}));
    EXPECT_EQ(entries(dir.path()), (std::set<std::string>{"cache", "long.raw", "long.wav", "x.npy"}));
}

}  // namespace
