#include <CLI/CLI.hpp>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

#include "tools/voxsift/standard_streams.h"
#include "tools/voxsift/tool.h"

int tool_fail(const std::string& sentence)
{
    std::fprintf(stderr, "voxsift: %s\n", sentence.c_str());
    return 1;
}

void tool_warn(const std::string& sentence) { std::fprintf(stderr, "voxsift: warning: %s\n", sentence.c_str()); }

CLI::Validator whole_number(unsigned long long low, unsigned long long high)
{
    const std::string range = std::to_string(low) + " to " + std::to_string(high);
    return CLI::Validator(
        [low, high, range](std::string& text) -> std::string {
            bool digits = !text.empty() && text.size() <= 19;
            unsigned long long value = 0;
            for (char c : text) {
                if (c < '0' || c > '9') digits = false;
                if (digits) value = value * 10 + static_cast<unsigned long long>(c - '0');
            }
            if (!digits) return "'" + text + "' is not a whole number (" + range + " is needed)";
            if (value < low || value > high) return "'" + text + "' is not from " + range;
            return "";
        },
        "");
}

CLI::Validator seconds_value()
{
    return CLI::Validator(
        [](std::string& text) -> std::string {
            char* end = nullptr;
            const double value = std::strtod(text.c_str(), &end);
            if (text.empty() || end == nullptr || *end != '\0' || !(value >= 0) || value > 1e12)
                return "'" + text + "' is not a number of seconds";
            return "";
        },
        "");
}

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
