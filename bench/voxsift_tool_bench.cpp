// The whole voxsift process beside the analysis kernel it drives: a WAV file of random
// audio turned into .npy, at -j 1 and at the default jobs, and the process's peak memory;
// and beside its floor, the kernel plus the bare cost of reading the input and of writing a
// file of the output's size, each done alone.
// It runs the voxsift built beside it (the build's bin folder) on files of its own in the
// temporary folder (created on first use: 1 hour is 57.6 MB, 10 hours 576 MB), each run
// writing a new output beside them, with a plan cache of its own made before timing.
// Pin it to the processors to measure, e.g. taskset -c 0-5: the children inherit them.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "analysis/exports/voxsift.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

const std::vector<unsigned char>& one_hour()
{
    static const std::vector<unsigned char> pcm = random_audio(3600 * 16000);
    return pcm;
}

fs::path work_folder()
{
    static const fs::path folder = [] {
        const fs::path f = fs::temp_directory_path() / ("voxsift-tool-bench-" + std::to_string(getpid()));
        fs::create_directories(f / "cache");
        return f;
    }();
    return folder;
}

std::string tool()
{
    const fs::path path = fs::read_symlink("/proc/self/exe").parent_path() / "voxsift";
    if (!fs::exists(path)) throw std::runtime_error("no voxsift beside this program: " + path.string());
    return path.string();
}

// A WAV file of `hours` hours: the hour of random audio, again and again.
std::string wav_of(int hours)
{
    const fs::path path = work_folder() / (std::to_string(hours) + "h.wav");
    if (fs::exists(path)) return path.string();
    const std::vector<unsigned char>& hour = one_hour();
    const std::uint32_t data = static_cast<std::uint32_t>(hour.size() * hours);
    unsigned char header[44] = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0, 0, 1, 0,
                                1, 0, 0x40, 0x1F, 0, 0, 0x80, 0x3E, 0, 0, 2, 0, 16, 0, 'd', 'a', 't', 'a', 0, 0, 0, 0};
    for (int i = 0; i < 4; ++i) {
        header[4 + i] = static_cast<unsigned char>((data + 36) >> (8 * i));
        header[40 + i] = static_cast<unsigned char>(data >> (8 * i));
    }
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(header), sizeof header);
    for (int h = 0; h < hours; ++h) out.write(reinterpret_cast<const char*>(hour.data()), static_cast<std::streamsize>(hour.size()));
    if (!out) throw std::runtime_error("could not write " + path.string());
    return path.string();
}

struct process_run {
    double seconds = 0;
    double peak_mb = 0;
};

// A child's peak memory counts that of the process it was started from (whose memory it
// shared until its exec), so the runs are started from a small process: this program
// again, with --measure, which runs the command and prints its time and peak.
int measure(char** command)
{
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    if (posix_spawn(&pid, command[0], nullptr, nullptr, command, environ) != 0) return 127;
    int status = 0;
    rusage usage = {};
    wait4(pid, &status, 0, &usage);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%.9f %ld\n", seconds, usage.ru_maxrss);  // kilobytes on Linux
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

// voxsift analyze INPUT -o a new .npy beside it, with the bench's plan cache, and the
// options given.
process_run analyze(const std::string& input, unsigned int jobs, const std::vector<std::string>& options = {})
{
    const fs::path output = work_folder() / "out.npy";
    fs::remove(output);
    std::vector<std::string> args = {fs::read_symlink("/proc/self/exe").string(), "--measure", tool(), "analyze", input,
                                     "-o", output.string()};
    if (jobs != 0) args.insert(args.end(), {"-j", std::to_string(jobs)});
    args.insert(args.end(), options.begin(), options.end());
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env_text = {"XDG_CACHE_HOME=" + (work_folder() / "cache").string()};
    for (char** e = environ; *e != nullptr; ++e)
        if (std::string(*e).rfind("XDG_CACHE_HOME=", 0) != 0) env_text.push_back(*e);
    std::vector<char*> envp;
    for (std::string& e : env_text) envp.push_back(e.data());
    envp.push_back(nullptr);

    int report[2];
    if (pipe(report) != 0) throw std::runtime_error("no pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, report[1], 1);
    posix_spawn_file_actions_addclose(&actions, report[0]);
    pid_t pid = 0;
    const int started = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(report[1]);
    if (started != 0) throw std::runtime_error("could not start voxsift");
    std::string text;
    char bytes[256];
    for (ssize_t n; (n = read(report[0], bytes, sizeof bytes)) > 0;) text.append(bytes, static_cast<std::size_t>(n));
    close(report[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error("voxsift failed on " + input);
    process_run run;
    long kilobytes = 0;
    if (std::sscanf(text.c_str(), "%lf %ld", &run.seconds, &kilobytes) != 2) throw std::runtime_error("no measure");
    run.peak_mb = static_cast<double>(kilobytes) / 1024.0;
    return run;
}

// The kernel: analyze_mem_to_mem over the hour in memory, one call on one thread.
double kernel_seconds()
{
    const std::vector<unsigned char>& pcm = one_hour();
    static std::vector<double> out(voxsift_output_count(static_cast<unsigned>(pcm.size()), 20, 20));
    unsigned int size = 0;
    const auto start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(analyze_mem_to_mem(pcm.data(), static_cast<unsigned>(pcm.size()), 20, 20, out.data(), &size));
    benchmark::ClobberMemory();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Reading the whole input in runs of half a megabyte, as the tool reads it, and nothing else.
double bare_read_seconds(const std::string& input)
{
    std::vector<char> block(1 << 19);
    const auto start = std::chrono::steady_clock::now();
    const int fd = open(input.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw std::runtime_error("could not open " + input);
    off_t at = 0;
    for (ssize_t n; (n = pread(fd, block.data(), block.size(), at)) > 0;) at += n;
    close(fd);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Writing a new file of `bytes` bytes beside the output, in runs of half a megabyte, and
// nothing else.
double bare_write_seconds(std::uint64_t bytes)
{
    const fs::path path = work_folder() / "bare.out";
    fs::remove(path);
    std::vector<char> block(1 << 19, 1);
    const auto start = std::chrono::steady_clock::now();
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (out == nullptr) throw std::runtime_error("could not create " + path.string());
    for (std::uint64_t left = bytes; left > 0;) {
        const std::size_t step = static_cast<std::size_t>(std::min<std::uint64_t>(left, block.size()));
        if (std::fwrite(block.data(), 1, step, out) != step) throw std::runtime_error("could not write " + path.string());
        left -= step;
    }
    if (std::fclose(out) != 0) throw std::runtime_error("could not write " + path.string());
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    fs::remove(path);
    return seconds;
}

// 1 hour to .npy, 20 ms / 20 features: the iteration time is the process; the kernel and
// the floor's reading and writing are timed in turn with it in each iteration, so that a
// busy machine slows them alike. `x_floor` is the process against kernel + read + write.
void BM_process_one_hour(benchmark::State& state)
{
    const auto jobs = static_cast<unsigned int>(state.range(0));
    const std::string input = wav_of(1);
    kernel_seconds();  // FFTW plans the transform once
    analyze(input, jobs);  // and the tool fills its plan cache
    const std::uint64_t output_bytes = fs::file_size(work_folder() / "out.npy");
    double kernel_total = 0, floor_total = 0, process_total = 0, peak = 0;
    for (auto _ : state) {
        const double kernel = kernel_seconds();
        kernel_total += kernel;
        floor_total += kernel + bare_read_seconds(input) + bare_write_seconds(output_bytes);
        const process_run run = analyze(input, jobs);
        process_total += run.seconds;
        peak = std::max(peak, run.peak_mb);
        state.SetIterationTime(run.seconds);
    }
    const auto iterations = static_cast<double>(state.iterations());
    state.counters["kernel_ms"] = 1000 * kernel_total / iterations;
    state.counters["floor_ms"] = 1000 * floor_total / iterations;
    state.counters["ratio"] = process_total / kernel_total;
    state.counters["x_floor"] = process_total / floor_total;
    state.counters["peak_MB"] = peak;
}
BENCHMARK(BM_process_one_hour)->ArgName("jobs")->Arg(1)->Arg(0)->UseManualTime()->Unit(benchmark::kMillisecond);

// 10 hours to .npy: the default jobs timed in turn with -j 1 in each iteration; `gain` is
// how many times faster the default jobs are.
void BM_process_ten_hours(benchmark::State& state)
{
    const std::string input = wav_of(10);
    analyze(wav_of(1), 0);
    double one_total = 0, default_total = 0, peak_one = 0, peak_default = 0;
    for (auto _ : state) {
        const process_run one = analyze(input, 1);
        const process_run many = analyze(input, 0);
        one_total += one.seconds;
        default_total += many.seconds;
        peak_one = std::max(peak_one, one.peak_mb);
        peak_default = std::max(peak_default, many.peak_mb);
        state.SetIterationTime(many.seconds);
    }
    state.counters["j1_ms"] = 1000 * one_total / static_cast<double>(state.iterations());
    state.counters["gain"] = one_total / default_total;
    state.counters["peak_MB_j1"] = peak_one;
    state.counters["peak_MB"] = peak_default;
}
BENCHMARK(BM_process_ten_hours)->UseManualTime()->Unit(benchmark::kMillisecond);

// Each option past the log mel values at -j 1 on the hour, timed in turn with the plain
// run and the kernel in each iteration: `x_kernel` is what the option adds to the process
// against the kernel's time (medians of the iterations).
const std::vector<std::vector<std::string>> STEP_OPTIONS = {
    {"--mfcc", "13", "--lifter", "22"}, {"--deltas", "1"}, {"--deltas", "2"}, {"--cmvn"},
    {"--mfcc", "13", "--deltas", "2", "--cmvn"}, {"--convert"}};

void BM_steps_one_hour(benchmark::State& state)
{
    const std::vector<std::string>& options = STEP_OPTIONS[static_cast<std::size_t>(state.range(0))];
    std::string label;
    for (const std::string& o : options) label += (label.empty() ? "" : " ") + o;
    state.SetLabel(label);
    const std::string input = wav_of(1);
    kernel_seconds();
    analyze(input, 1, options);
    std::vector<double> kernel, plain, with;
    for (auto _ : state) {
        kernel.push_back(kernel_seconds());
        plain.push_back(analyze(input, 1).seconds);
        with.push_back(analyze(input, 1, options).seconds);
        state.SetIterationTime(with.back());
    }
    state.counters["kernel_ms"] = 1000 * median(kernel);
    state.counters["plain_ms"] = 1000 * median(plain);
    state.counters["x_kernel"] = (median(with) - median(plain)) / median(kernel);
}
BENCHMARK(BM_steps_one_hour)->DenseRange(0, 5)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    if (argc > 2 && std::string(argv[1]) == "--measure") return measure(argv + 2);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    int status = 0;
    try {
        benchmark::RunSpecifiedBenchmarks();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "voxsift_tool_bench: %s\n", e.what());
        status = 1;
    }
    benchmark::Shutdown();
    std::error_code ec;
    fs::remove_all(work_folder(), ec);
    return status;
}
