/*
 * Adds the filters subcommand, which lists the mel filters that a feature count and a frame length
 * lead to. Parsing fills filters_options, then run_filters builds a filter_layout from them and
 * prints one row per filter, with bins_text wording the last column. No audio is read.
 */
#include <cstdio>
#include <memory>
#include <string>

#include "analysis/kit/filter_layout.h"
#include "tools/voxsift/tool.h"

namespace {

struct filters_options {
    unsigned int features = 20;
    unsigned int frame_ms = 20;
};

std::string bins_text(const filter_layout::filter& f)
{
    // Handled first, since the range's end below subtracts 1 from the count: first bin 3 with 4
    // bins gives "3-6".
    if (f.bin_count == 0) return "none";
    const std::string first = std::to_string(f.first_bin);
    if (f.bin_count == 1) return first;
    return first + "-" + std::to_string(f.first_bin + f.bin_count - 1);
}

int run_filters(const filters_options& o)
{
    // The warning does not stop the command; the table still follows.
    if (const std::string w = filter_layout::filter_count_warning(o.features, o.frame_ms); !w.empty()) tool_warn(w);
    const filter_layout layout(o.features, o.frame_ms);
    std::printf("%u mel filters of %u ms frames, over %llu frequency bins %g Hz apart (bin i at i x %g Hz); value k "
                "of a frame is the log of filter k's energy, 0 when it sums no bin or no energy\n",
                o.features, o.frame_ms, static_cast<unsigned long long>(layout.bins()), layout.bin_hz(),
                layout.bin_hz());
    std::printf("filter    left Hz  centre Hz   right Hz  bins\n");
    for (std::size_t k = 0; k < layout.filters().size(); ++k) {
        const filter_layout::filter& f = layout.filters()[k];
        std::printf("%6zu %10.3f %10.3f %10.3f  %s\n", k, f.left_hz, f.centre_hz, f.right_hz, bins_text(f).c_str());
    }
    // Buffered text may fail only when flushed, and ferror also catches a write that failed
    // earlier, so a cut-off table does not exit with 0.
    return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : tool_fail("could not write standard output");
}

}  // namespace

void register_filters_command(CLI::App& app, tool_context& ctx)
{
    // Shared with the callback, which runs after this function has returned while the options
    // still write into it.
    auto options = std::make_shared<filters_options>();
    CLI::App* cmd = app.add_subcommand(
        "filters", "Prints each mel filter of an analysis: its left, centre and right edge in Hz and the frequency "
                   "bins it sums, so that value k of analyze's lines can be read as a band of frequencies");
    // capture_default_str takes the field's present value for the help text, so the defaults stand
    // only in filters_options.
    cmd->add_option("--features", options->features, "Values per frame (mel filters), as given to analyze")
        ->check(whole_number(option_ranges::FEATURES))
        ->capture_default_str();
    cmd->add_option("--frame-ms", options->frame_ms, "Frame length in milliseconds, as given to analyze")
        ->check(whole_number(option_ranges::FRAME_MS))
        ->capture_default_str();
    cmd->callback([options, &ctx] { ctx.exit_code = run_guarded("listing the filters", [&] { return run_filters(*options); }); });
}
