#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "tools/voxsift/audio_input.h"
#include "tools/voxsift/tool.h"

namespace {

struct analyze_options {
    std::string wav_file;
    std::string raw_file;
    unsigned int features = 20;
    unsigned int frame_ms = 20;
    std::string output = "-";
    std::string format = "csv";
};

void write_csv(std::FILE* out, const feature_table& t)
{
    for (std::size_t f = 0; f < t.frames; ++f) {
        for (unsigned int j = 0; j < t.features; ++j)
            std::fprintf(out, j == 0 ? "%.17g" : ",%.17g", t.values[f * t.features + j]);
        std::fputc('\n', out);
    }
}

// NumPy's .npy format, version 1.0: magic, header length, a Python dict literal padded
// with spaces to a multiple of 64 bytes and ended by a newline, then the raw doubles.
void write_npy(std::FILE* out, const feature_table& t)
{
    std::string header = "{'descr': '<f8', 'fortran_order': False, 'shape': (" + std::to_string(t.frames) + ", " +
                         std::to_string(t.features) + "), }";
    const std::size_t prefix = 10;  // magic (6), version (2), header length (2)
    header.append((64 - (prefix + header.size() + 1) % 64) % 64, ' ');
    header += '\n';
    const unsigned char start[] = {0x93, 'N', 'U', 'M', 'P', 'Y', 1, 0, static_cast<unsigned char>(header.size()),
                                   static_cast<unsigned char>(header.size() >> 8)};
    std::fwrite(start, 1, sizeof start, out);
    std::fwrite(header.data(), 1, header.size(), out);
    // Little-endian doubles, whatever the machine.
    for (double v : t.values) {
        std::uint64_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        unsigned char le[8];
        for (int i = 0; i < 8; ++i) le[i] = static_cast<unsigned char>(bits >> (8 * i));
        std::fwrite(le, 1, sizeof le, out);
    }
}

int run_analyze(const analyze_options& o)
{
    if (o.wav_file.empty() == o.raw_file.empty())
        return tool_fail("give either a WAV file or --raw FILE, not both and not neither");

    std::vector<unsigned char> pcm;
    std::string why;
    const bool loaded = o.raw_file.empty() ? load_wav_samples(o.wav_file, pcm, why) : read_raw_file(o.raw_file, pcm, why);
    if (!loaded) return tool_fail(why);

    feature_table table;
    if (!compute_features(pcm, o.features, o.frame_ms, table, why)) return tool_fail(why);

    std::FILE* out = stdout;
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> owned(nullptr, std::fclose);
    if (o.output != "-") {
        owned.reset(std::fopen(o.output.c_str(), o.format == "npy" ? "wb" : "w"));
        if (!owned) return tool_fail("could not create '" + o.output + "': " + std::strerror(errno));
        out = owned.get();
    }
    if (o.format == "npy")
        write_npy(out, table);
    else
        write_csv(out, table);
    if (std::fflush(out) != 0 || std::ferror(out))
        return tool_fail("could not write '" + o.output + "': " + std::strerror(errno));
    if (owned && std::fclose(owned.release()) != 0)
        return tool_fail("could not write '" + o.output + "': " + std::strerror(errno));
    return 0;
}

}  // namespace

void register_analyze_command(CLI::App& app, tool_context& ctx)
{
    auto options = std::make_shared<analyze_options>();
    CLI::App* cmd = app.add_subcommand("analyze", "Prints the log mel filter-bank energies of audio, one line per frame");
    cmd->add_option("file", options->wav_file, "WAV file, 8000 Hz mono 16-bit PCM (or use --raw)");
    cmd->add_option("--raw", options->raw_file,
                    "Headerless signed 16-bit little-endian 8 kHz mono PCM ('-' for standard input)");
    cmd->add_option("--features", options->features, "Values per frame (mel filters)")
        ->check(CLI::Range(1u, 4096u))
        ->capture_default_str();
    cmd->add_option("--frame-ms", options->frame_ms, "Frame length in milliseconds")
        ->check(CLI::Range(1u, 60000u))
        ->capture_default_str();
    cmd->add_option("-o,--output", options->output, "Output file ('-' for standard output)")->capture_default_str();
    cmd->add_option("--format", options->format, "csv, or npy for a NumPy array of float64, frames x features")
        ->check(CLI::IsMember({"csv", "npy"}))
        ->capture_default_str();
    cmd->callback([options, &ctx] { ctx.exit_code = run_analyze(*options); });
}
