#include <CLI/CLI.hpp>

#include <cstdio>
#include <iostream>

#include "tools/voxsift/tool.h"

int tool_fail(const std::string& sentence)
{
    std::fprintf(stderr, "voxsift: %s\n", sentence.c_str());
    return 1;
}

int main(int argc, char** argv)
{
    CLI::App app{"voxsift - runs the voxsift audio analysis library from a shell"};
    app.require_subcommand(1);
    tool_context ctx;

    register_log_options(app, ctx);
    register_analyze_command(app, ctx);
    register_record_command(app, ctx);
    register_ping_command(app, ctx);
    register_check_command(app, ctx);
    register_plot_command(app, ctx);
    register_wav_command(app, ctx);

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // Usage errors get CLI11's own wording, help and version their usual exit.
        return app.exit(e);
    }
    return ctx.exit_code;
}
