#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "analysis/exports/voxsift.h"
#include "tools/voxsift/tool.h"

namespace {

struct analyze_options {
    std::string raw_file;
    unsigned int features = 20;
    unsigned int frame_ms = 20;
    std::string output = "-";
};

bool read_all(const std::string& name, std::vector<unsigned char>& data, std::string& why)
{
    if (name == "-") {
        data.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
        if (std::cin.bad()) {
            why = "could not read standard input";
            return false;
        }
        return true;
    }
    std::ifstream in(name, std::ios::binary);
    if (!in) {
        why = "could not open '" + name + "': " + std::strerror(errno);
        return false;
    }
    data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (in.bad()) {
        why = "could not read '" + name + "': " + std::strerror(errno);
        return false;
    }
    return true;
}

int run_analyze(const analyze_options& o)
{
    std::vector<unsigned char> pcm;
    std::string why;
    if (!read_all(o.raw_file, pcm, why)) return tool_fail(why);

    const unsigned long long frame_bytes = 16ull * o.frame_ms;
    if (pcm.size() <= frame_bytes)
        return tool_fail("the input holds " + std::to_string(pcm.size()) + " bytes, too short for one " +
                         std::to_string(o.frame_ms) + " ms frame (more than " + std::to_string(frame_bytes) +
                         " bytes are needed)");
    if (pcm.size() > 0xFFFFFFFFull) return tool_fail("the input is larger than 4 GiB, which the analysis cannot take");

    const unsigned long long frames = (pcm.size() - 1) / frame_bytes;
    std::vector<double> values(frames * o.features);
    unsigned int count = 0;
    if (analyze_mem_to_mem(pcm.data(), static_cast<unsigned int>(pcm.size()), o.features, o.frame_ms, values.data(),
                           &count) != 1)
        return tool_fail("the analysis failed");

    std::FILE* out = stdout;
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> owned(nullptr, std::fclose);
    if (o.output != "-") {
        owned.reset(std::fopen(o.output.c_str(), "w"));
        if (!owned) return tool_fail("could not create '" + o.output + "': " + std::strerror(errno));
        out = owned.get();
    }
    for (unsigned long long f = 0; f < frames; ++f) {
        for (unsigned int j = 0; j < o.features; ++j)
            std::fprintf(out, j == 0 ? "%.17g" : ",%.17g", values[f * o.features + j]);
        std::fputc('\n', out);
    }
    if (std::fflush(out) != 0 || std::ferror(out))
        return tool_fail("could not write '" + o.output + "': " + std::strerror(errno));
    return 0;
}

}  // namespace

void register_analyze_command(CLI::App& app, tool_context& ctx)
{
    auto options = std::make_shared<analyze_options>();
    CLI::App* cmd = app.add_subcommand("analyze", "Prints the log mel filter-bank energies of audio, one line per frame");
    cmd->add_option("--raw", options->raw_file,
                    "Headerless signed 16-bit little-endian 8 kHz mono PCM ('-' for standard input)")
        ->required();
    cmd->add_option("--features", options->features, "Values per frame (mel filters)")
        ->check(CLI::Range(1u, 4096u))
        ->capture_default_str();
    cmd->add_option("--frame-ms", options->frame_ms, "Frame length in milliseconds")
        ->check(CLI::Range(1u, 60000u))
        ->capture_default_str();
    cmd->add_option("-o,--output", options->output, "Output file ('-' for standard output)")->capture_default_str();
    cmd->callback([options, &ctx] { ctx.exit_code = run_analyze(*options); });
}
