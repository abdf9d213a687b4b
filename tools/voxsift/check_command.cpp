/*
 * Adds the check subcommand: parsing fills in the file name, then the callback prints the
 * verdict's line on standard output and passes its status through run_guarded into ctx.exit_code.
 */
#include <cstdio>
#include <memory>
#include <string>

#include "analysis/kit/audio_input.h"
#include "tools/voxsift/tool.h"

void register_check_command(CLI::App& app, tool_context& ctx)
{
    // The option keeps a reference to this string and the callback runs after this function has
    // returned, so the callback's copy of the pointer must keep it alive.
    auto file = std::make_shared<std::string>();
    CLI::App* cmd = app.add_subcommand(
        "check", "Tells whether a WAV file suits the analysis (8000 Hz mono 16-bit PCM) in one line");
    cmd->add_option("file", *file, "WAV file")->required();
    cmd->footer("Exit status (check_wav_file's code, and 6):\n"
                "  0  ok: the analysis takes the file\n"
                "  1  not a file, not readable, not a RIFF WAVE file, or no samples\n"
                "  2  bits per sample other than 16 (2 is also a command line it cannot take)\n"
                "  3  more than one channel\n"
                "  4  not PCM (format tag other than 1)\n"
                "  5  sample rate other than 8000 Hz\n"
                "  6  damaged: the data chunk declares more audio than the file holds");
    cmd->callback([file, &ctx] {
        ctx.exit_code = run_guarded("checking '" + *file + "'", [&] {
            const wav_verdict verdict = audio_input::judge(*file);
            std::printf("%s\n", verdict.line.c_str());
            return verdict.status;
        });
    });
}
