#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "tools/voxsift/input_file.h"
#include "tools/voxsift/tool.h"
#include "tools/voxsift/wav_writer.h"

namespace {

struct wav_options {
    std::string raw_file;
    std::string output;
};

int run_wav(const wav_options& o)
{
    std::vector<unsigned char> pcm;
    std::string why;
    if (!read_input_file(o.raw_file, pcm, why)) return tool_fail(why);
    bool created = false;
    if (!probe_output_file(o.output, created, why)) return tool_fail(why);
    if (!write_wav(o.output, pcm.data(), pcm.size(), why)) {
        if (created) std::remove(o.output.c_str());
        return tool_fail(why + " (is no other stream of this library using the file?)");
    }
    return 0;
}

}  // namespace

void register_wav_command(CLI::App& app, tool_context& ctx)
{
    auto options = std::make_shared<wav_options>();
    CLI::App* cmd =
        app.add_subcommand("wav", "Wraps headerless 8 kHz mono 16-bit PCM into a WAV file through save_memory_to_wav");
    cmd->add_option("--raw", options->raw_file,
                    "Headerless signed 16-bit little-endian 8 kHz mono PCM ('-' for standard input)")
        ->required();
    cmd->add_option("-o,--output", options->output, "WAV file to write (replaced if it exists; '-' for standard output)")
        ->required();
    cmd->callback([options, &ctx] { ctx.exit_code = run_wav(*options); });
}
