#include <CLI/CLI.hpp>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

#include "analysis/kit/standard_streams.h"
#include "tools/voxsift/tool.h"

namespace {

// The place of the first argument that is neither an option nor an option's value: the command; 0 for none.
int command_place(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--log-dir") == 0) {
            ++i;
            continue;
        }
        if (argv[i][0] != '-') return i;
    }
    return 0;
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

int run(int argc, char** argv)
{
    // Every line ends in a line feed alone, as on POSIX: the same bytes on every platform.
    standard_streams::make_binary(stdout);
    standard_streams::make_binary(stderr);
    CLI::App app{"voxsift - runs the voxsift audio analysis library from a shell"};
    app.name("voxsift");
    // Options begin with - or -- on every platform: a Windows path such as /root/x.wav is an argument.
    // Set before the commands are added, which take it over.
    app.allow_windows_style_options(false);
    app.set_version_flag("--version", "voxsift " VARNEL_VERSION, "Prints the version and exits");
    app.require_subcommand(1);
    app.footer("Exit status: 0 done, 1 failed (one sentence on standard error), 2 a command line it cannot take; "
               "check exits with the code of its verdict (see voxsift check --help).");
    tool_context ctx;

    register_analyze_command(app, ctx);
    register_check_command(app, ctx);
    register_plot_command(app, ctx);
    register_filters_command(app, ctx);
    register_wav_command(app, ctx);
    register_record_command(app, ctx);
    register_listen_command(app, ctx);
    register_ping_command(app, ctx);
    register_send_command(app, ctx);
    // Listed among the commands; the line is read as COMMAND --help before it is parsed.
    app.add_subcommand("help", "Prints this help, or a command's: voxsift help COMMAND is voxsift COMMAND --help")
        ->add_option("command", "The command to tell about");
    register_log_options(app, ctx);

    std::string names;
    for (const CLI::App* sub : app.get_subcommands({}))
        if (sub->get_name() != "help") names += (names.empty() ? "" : ", ") + sub->get_name();
    auto known = [&](const char* word) {
        for (const CLI::App* sub : app.get_subcommands({}))
            if (sub->get_name() == word) return true;
        return false;
    };
    auto unknown = [&](const char* word) {
        tool_fail("unknown command '" + std::string(word) + "'; the commands are " + names +
                  " (voxsift --help tells more)");
        return USAGE_EXIT;
    };

    std::vector<char*> args(argv, argv + argc);
    const int place = command_place(argc, argv);
    if (place != 0 && std::strcmp(argv[place], "help") == 0) {
        // help [COMMAND]: the command's own --help, or the tool's.
        args.erase(args.begin() + place);
        const int topic = command_place(static_cast<int>(args.size()), args.data());
        if (topic != 0 && !known(args[topic])) return unknown(args[topic]);
        static char help_flag[] = "--help";
        args.push_back(help_flag);
    }
    argc = static_cast<int>(args.size());
    argv = args.data();

    if (!asks_for_help_or_version(argc, argv)) {
        const int word = command_place(argc, argv);
        if (word == 0) {
            std::cerr << app.help();
            return USAGE_EXIT;
        }
        if (!known(argv[word])) return unknown(argv[word]);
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

int main(int argc, char** argv)
{
    try {
        return run(argc, argv);
    } catch (const std::bad_alloc&) {
        // Each command names its file; this is what is left: the command line itself.
        std::fputs("voxsift: out of memory\n", stderr);
        return 1;
    }
}
