#include <memory>
#include <string>
#include <vector>

#include "analysis/exports/voxsift.h"
#include "tools/voxsift/audio_input.h"
#include "tools/voxsift/tool.h"

namespace {

struct wav_options {
    std::string raw_file;
    std::string output;
};

int run_wav(const wav_options& o)
{
    std::vector<unsigned char> pcm;
    std::string why;
    if (!read_raw_file(o.raw_file, pcm, why)) return tool_fail(why);
    if (pcm.empty()) return tool_fail("the input is empty, and a WAV file needs at least one sample");
    // The RIFF size is 32-bit and counts 36 header bytes and a pad byte besides the samples.
    if (pcm.size() > 0xFFFFFFFFull - 37)
        return tool_fail("the input is too large for one WAV file (4 GiB less its header at most)");
    if (save_memory_to_wav(pcm.data(), static_cast<unsigned int>(pcm.size()), o.output.c_str()) != 1)
        return tool_fail("could not write '" + o.output +
                         "' (is the folder writable, and is no other stream of this library using the file?)");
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
    cmd->add_option("-o,--output", options->output, "WAV file to write (replaced if it exists)")->required();
    cmd->callback([options, &ctx] { ctx.exit_code = run_wav(*options); });
}
