#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/log/file_log.h"
#include "common/log/global_log.h"
#include "tools/voxsift/tool.h"
#include "tools/voxsift/verbose_log.h"

namespace {

// The log the options asked for, installed as the process-wide log for the whole
// command. It is taken out again before it goes, so no call can reach a dead log.
struct log_options {
    std::string log_dir;
    bool verbose = false;
    std::unique_ptr<i_log> log;

    ~log_options() { uninstall(); }

    void install(std::unique_ptr<i_log> installed)
    {
        log = std::move(installed);
        g_global_log = log.get();
        g_log_flags = LOG_FLAG_ENABLED | LOG_FLAG_GENERAL | LOG_FLAG_MEDIA;
    }

    void uninstall()
    {
        if (!log) return;
        g_log_flags = 0;
        g_global_log = nullptr;
        log.reset();
    }
};

}  // namespace

void register_log_options(CLI::App& app, tool_context&)
{
    auto options = std::make_shared<log_options>();
    // On the tool and on each command, so that they go before or after a command's own
    // options and show in each command's --help.
    std::vector<CLI::App*> targets = app.get_subcommands({});
    targets.push_back(&app);
    for (CLI::App* target : targets) {
        CLI::Option* dir = target->add_option("--log-dir", options->log_dir,
                                              "Writes the libraries' messages to a daily file voxsift_YYYY-MM-DD.log "
                                              "in DIR (created when missing)")
                               ->type_name("DIR")
                               ->group("Global options");
        target->add_flag("--verbose", options->verbose, "Prints the libraries' messages on standard error")
            ->excludes(dir)
            ->group("Global options");
    }
    // Runs after parsing and before any command's own callback.
    app.parse_complete_callback([options] {
        if (!options->log_dir.empty()) {
            auto log = std::make_unique<file_log>();
            // The log cuts paths on the platform's own separator only; Windows takes '/' too.
            const std::string dir = std::filesystem::path(options->log_dir).make_preferred().string();
            if (!log->create(dir.c_str(), "voxsift")) {
                tool_fail("could not open a log file in '" + options->log_dir + "'");
                throw CLI::RuntimeError(1);
            }
            options->install(std::move(log));
        } else if (options->verbose) {
            options->install(verbose_log::create());
        }
    });
}
