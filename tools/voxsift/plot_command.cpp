#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "analysis/exports/voxsift.h"
#include "analysis/kit/audio_input.h"
#include "analysis/kit/filter_layout.h"
#include "analysis/kit/frame_pipeline.h"
#include "analysis/kit/input_frames.h"
#include "analysis/kit/memory_frame_sink.h"
#include "analysis/kit/wisdom_cache.h"
#include "tools/voxsift/export_analysis.h"
#include "tools/voxsift/heat_map.h"
#include "tools/voxsift/terminal.h"
#include "tools/voxsift/tool.h"

namespace {

struct plot_options {
    std::string wav_file;
    std::string output;
    unsigned int features = 40;
    unsigned int frame_ms = 20;
    double from = 0;
    // Any negative value means no limit. seconds_value() refuses numbers below 0, so the default
    // cannot be mistaken for something the user typed.
    double to = -1;  // the end
    unsigned int jobs = 0;
};

std::string base_name(const std::string& path)
{
    // The platform's separators: backslashes and drive letters as well on Windows.
    return std::filesystem::path(path).filename().string();
}

std::string seconds_text(double s)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", s);
    return text;
}

// PNG is all the command writes, so a name that promises another format is refused.
CLI::Validator png_name()
{
    return CLI::Validator(
        [](std::string& name) -> std::string {
            // A name shorter than four characters gets an empty ending, since size() - 4 would
            // wrap around and make substr throw.
            std::string ending = name.size() >= 4 ? name.substr(name.size() - 4) : "";
            std::transform(ending.begin(), ending.end(), ending.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
            if (name == "-" || ending == ".png") return "";
            return "'" + name + "': plot writes PNG images only; give a name ending in .png, or - for standard output";
        },
        "FILE.png");
}

int run_plot(const plot_options& o)
{
    if (const std::string w = filter_layout::filter_count_warning(o.features, o.frame_ms); !w.empty()) tool_warn(w);
    audio_input in;
    std::string why;
    if (!in.open_wav(o.wav_file, why)) return tool_fail(why);
    terminal::catch_interrupt();
    if (const std::string warning = in.warning(); !warning.empty()) tool_warn(warning);

    // The range in whole samples; the byte after it, when there is one, lets the last frame in.
    const std::uint64_t sample_bytes = in.sample_bytes();
    const double total_seconds = static_cast<double>(sample_bytes / VOXSIFT_BYTES_PER_SAMPLE) / VOXSIFT_SAMPLE_RATE;
    if (o.to >= 0 && o.to <= o.from)
        return tool_fail("--to " + seconds_text(o.to) + " must come after --from " + seconds_text(o.from));
    if (o.from >= total_seconds)
        return tool_fail("--from " + seconds_text(o.from) + " lies beyond the end of '" + o.wav_file + "' (" +
                         seconds_text(total_seconds) + " s)");
    const std::uint64_t first_byte =
        static_cast<std::uint64_t>(std::floor(o.from * VOXSIFT_SAMPLE_RATE)) * VOXSIFT_BYTES_PER_SAMPLE;
    std::uint64_t end_byte = sample_bytes;
    if (o.to >= 0 && o.to < total_seconds)
        end_byte = std::min<std::uint64_t>(
            sample_bytes, static_cast<std::uint64_t>(std::floor(o.to * VOXSIFT_SAMPLE_RATE)) * VOXSIFT_BYTES_PER_SAMPLE + 1);
    in.keep_range(first_byte, end_byte);
    if (!input_frames::hold_a_frame(in, o.frame_ms, why)) return tool_fail(why);

    wisdom_cache cache;
    cache.load();
    // The picture needs every frame at once.
    memory_frame_sink sink(o.features);
    frame_pipeline pipeline(o.features, o.frame_ms, export_analysis::make);
    const bool analysed = pipeline.run(*input_frames::of(in, o.frame_ms, terminal::interrupted), sink, o.jobs, why);
    cache.save();
    if (!analysed) return tool_fail(why);
    feature_table table;
    table.features = o.features;
    table.frames = sink.frames();
    table.values = sink.take_all();
    const double start_seconds = static_cast<double>(first_byte) / (1000.0 * VOXSIFT_BYTES_PER_MS);
    std::string title = "log mel energies of " + base_name(o.wav_file) + ", " + std::to_string(o.frame_ms) + " ms frames";
    if (first_byte != 0 || o.to >= 0)
        title += ", " + seconds_text(start_seconds) + " s to " +
                 seconds_text(start_seconds + static_cast<double>(table.frames) * o.frame_ms / 1000.0) + " s";
    if (!write_heat_map_png(table, o.frame_ms / 1000.0, start_seconds, title, o.output, why)) return tool_fail(why);
    return 0;
}

}  // namespace

void register_plot_command(CLI::App& app, tool_context& ctx)
{
    auto options = std::make_shared<plot_options>();
    CLI::App* cmd = app.add_subcommand("plot", "Draws the log mel energies of a WAV file as a PNG heat map");
    cmd->add_option("file", options->wav_file, "WAV file, 8000 Hz mono 16-bit PCM")->required();
    cmd->add_option("-o,--output", options->output, "PNG file to write ('-' for standard output)")
        ->required()
        ->check(png_name());
    cmd->add_option("--features", options->features,
                    "Mel filters, the rows of the map: 40 by default, twice analyze's 20, for a picture of finer "
                    "rows")
        ->check(whole_number(option_ranges::PLOT_FEATURES))
        ->capture_default_str();
    cmd->add_option("--frame-ms", options->frame_ms, "Frame length in milliseconds (columns of the map)")
        ->check(whole_number(option_ranges::FRAME_MS))
        ->capture_default_str();
    cmd->add_option("--from", options->from, "Start of the time range drawn, in seconds")->check(seconds_value());
    cmd->add_option("--to", options->to, "End of the time range drawn, in seconds (default: the end)")
        ->check(seconds_value());
    cmd->add_option("-j,--jobs", options->jobs, "Threads for a long input (default: the number of processors)")
        ->check(whole_number(option_ranges::JOBS));
    cmd->callback([options, &ctx] {
        ctx.exit_code = run_guarded("plotting '" + options->wav_file + "'", [&] { return run_plot(*options); });
    });
}
