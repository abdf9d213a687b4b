#include <memory>
#include <string>
#include <vector>

#include "tools/voxsift/audio_input.h"
#include "tools/voxsift/heat_map.h"
#include "tools/voxsift/tool.h"

namespace {

struct plot_options {
    std::string wav_file;
    std::string output;
    unsigned int features = 40;
    unsigned int frame_ms = 20;
};

std::string base_name(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

int run_plot(const plot_options& o)
{
    std::vector<unsigned char> pcm;
    std::string why;
    if (!load_wav_samples(o.wav_file, pcm, why)) return tool_fail(why);
    feature_table table;
    if (!compute_features(pcm, o.features, o.frame_ms, table, why)) return tool_fail(why);
    const std::string title = "log mel energies of " + base_name(o.wav_file) + ", " + std::to_string(o.frame_ms) +
                              " ms frames";
    if (!write_heat_map_png(table, o.frame_ms / 1000.0, title, o.output, why)) return tool_fail(why);
    return 0;
}

}  // namespace

void register_plot_command(CLI::App& app, tool_context& ctx)
{
    auto options = std::make_shared<plot_options>();
    CLI::App* cmd = app.add_subcommand("plot", "Draws the log mel energies of a WAV file as a PNG heat map");
    cmd->add_option("file", options->wav_file, "WAV file, 8000 Hz mono 16-bit PCM")->required();
    cmd->add_option("-o,--output", options->output, "PNG file to write")->required();
    cmd->add_option("--features", options->features, "Mel filters (rows of the map)")
        ->check(CLI::Range(1u, 1024u))
        ->capture_default_str();
    cmd->add_option("--frame-ms", options->frame_ms, "Frame length in milliseconds (columns of the map)")
        ->check(CLI::Range(1u, 60000u))
        ->capture_default_str();
    cmd->callback([options, &ctx] { ctx.exit_code = run_plot(*options); });
}
