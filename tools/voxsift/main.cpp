#include <CLI/CLI.hpp>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

#include "tools/voxsift/standard_streams.h"
#include "tools/voxsift/tool.h"

namespace {

// The first argument that is neither an option nor an option's value: the command.
const char* command_word(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--log-dir") == 0) {
            ++i;
            continue;
        }
        if (argv[i][0] != '-') return argv[i];
    }
    return nullptr;
}

bool asks_for_help_or_version(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0 ||
            std::strcmp(argv[i], "--version") == 0)
            return true;
    return false;
}

}  // namespace

int main(int argc, char** argv)
{
    // Every line ends in a line feed alone, as on POSIX: the same bytes on every platform.
    standard_streams::make_binary(stdout);
    standard_streams::make_binary(stderr);
    CLI::App app{"voxsift - runs the voxsift audio analysis library from a shell"};
    app.name("voxsift");
    app.set_version_flag("--version", "voxsift " VARNEL_VERSION, "Prints the version and exits");
    app.require_subcommand(1);
    app.footer("Exit status: 0 done, 1 failed (one sentence on standard error), 2 a command line it cannot take; "
               "check exits with the code of its verdict (see voxsift check --help).");
    tool_context ctx;

    register_analyze_command(app, ctx);
    register_check_command(app, ctx);
    register_plot_command(app, ctx);
    register_wav_command(app, ctx);
    register_record_command(app, ctx);
    register_ping_command(app, ctx);
    register_log_options(app, ctx);

    if (!asks_for_help_or_version(argc, argv)) {
        const char* word = command_word(argc, argv);
        if (word == nullptr) {
            std::cerr << app.help();
            return USAGE_EXIT;
        }
        bool known = false;
        std::string names;
        for (const CLI::App* sub : app.get_subcommands({})) {
            known = known || sub->get_name() == word;
            names += (names.empty() ? "" : ", ") + sub->get_name();
        }
        if (!known) {
            tool_fail("unknown command '" + std::string(word) + "'; the commands are " + names +
                      " (voxsift --help tells more)");
            return USAGE_EXIT;
        }
    }

    try {
        app.parse(argc, argv);
    } catch (const CLI::RuntimeError& e) {
        // A command refused after parsing, having said why itself.
        return e.get_exit_code();
    } catch (const CLI::ParseError& e) {
        // Help and version print and exit 0; everything else is a usage error.
        const int code = app.exit(e);
        return code == 0 ? 0 : USAGE_EXIT;
    }
    return ctx.exit_code;
}
