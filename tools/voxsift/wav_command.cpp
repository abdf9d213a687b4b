#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "analysis/kit/audio_input.h"
#include "analysis/kit/output_file.h"
#include "analysis/kit/wav_writer.h"
#include "tools/voxsift/tool.h"

namespace {

struct wav_options {
    std::string raw_file;
    std::string output;
};

int run_wav(const wav_options& o)
{
    audio_input in;
    std::string why;
    if (!in.open_raw(o.raw_file, why)) return tool_fail(why);
    // A WAV file holds its samples in one piece: the input is taken whole.
    std::vector<unsigned char> pcm(in.sample_bytes_known() ? static_cast<std::size_t>(in.sample_bytes()) : 0);
    std::size_t have = in.read_fully(pcm.data(), pcm.size());
    for (std::size_t step = 1 << 20; !in.sample_bytes_known();) {
        pcm.resize(have + step);
        const std::size_t got = in.read_fully(pcm.data() + have, step);
        have += got;
        if (got < step) break;
    }
    pcm.resize(have);
    if (!in.finish(why)) return tool_fail(why);
    output_file out;
    if (!out.open(o.output, why)) return tool_fail(why);
    if (!write_wav(out, pcm.data(), pcm.size(), why) || !out.commit(why)) return tool_fail(why);
    return 0;
}

}  // namespace

void register_wav_command(CLI::App& app, tool_context& ctx)
{
    auto options = std::make_shared<wav_options>();
    CLI::App* cmd = app.add_subcommand("wav", "Wraps headerless 8 kHz mono 16-bit PCM into a WAV file");
    cmd->add_option("--raw", options->raw_file,
                    "Headerless signed 16-bit little-endian 8 kHz mono PCM ('-' for standard input)")
        ->required();
    cmd->add_option("-o,--output", options->output, "WAV file to write (replaced if it exists; '-' for standard output)")
        ->required();
    cmd->callback([options, &ctx] {
        ctx.exit_code = run_guarded("reading '" + options->raw_file + "'", [&] { return run_wav(*options); });
    });
}
