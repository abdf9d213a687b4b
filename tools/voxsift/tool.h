#pragma once

#include <CLI/CLI.hpp>

#include <cstdio>
#include <functional>
#include <string>

#include "analysis/kit/option_ranges.h"

// Shared by the commands of the voxsift host tool.
struct tool_context {
    int exit_code = 0;
};

// Exit status of a command line the tool cannot take.
constexpr int USAGE_EXIT = 2;

// The global options --log-dir DIR and --verbose, on the tool and on every command
// registered before; so registered last.
void register_log_options(CLI::App& app, tool_context& ctx);

// Each command adds its subcommand to the app; its callback sets ctx.exit_code.
void register_analyze_command(CLI::App& app, tool_context& ctx);
void register_record_command(CLI::App& app, tool_context& ctx);
void register_listen_command(CLI::App& app, tool_context& ctx);
void register_filters_command(CLI::App& app, tool_context& ctx);
void register_ping_command(CLI::App& app, tool_context& ctx);
void register_send_command(CLI::App& app, tool_context& ctx);
void register_check_command(CLI::App& app, tool_context& ctx);
void register_plot_command(CLI::App& app, tool_context& ctx);
void register_wav_command(CLI::App& app, tool_context& ctx);

// Prints one sentence to standard error and returns the exit status for a failure.
int tool_fail(const std::string& sentence);
// The same sentence with the exit status of a command line the tool cannot take.
int tool_usage_fail(const std::string& sentence);
// Runs a command's work and returns its exit status; memory that runs out ends it with
// "out of memory while DOING" and status 1, not with an abort.
int run_guarded(const std::string& doing, const std::function<int()>& work);
// Prints "voxsift: warning: " and the sentence to standard error.
void tool_warn(const std::string& sentence);

// A whole number from low to high; says which of the two it is not.
CLI::Validator whole_number(unsigned long long low, unsigned long long high);
// A whole number of the option's range.
CLI::Validator whole_number(const option_range& range);
// A decimal number of seconds, 0 or more.
CLI::Validator seconds_value();
// A decimal number, 0 or more.
CLI::Validator non_negative_number();
