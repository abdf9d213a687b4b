#include <cstdio>
#include <memory>
#include <string>

#include "analysis/exports/voxsift.h"
#include "tools/voxsift/audio_input.h"
#include "tools/voxsift/tool.h"

void register_check_command(CLI::App& app, tool_context& ctx)
{
    auto file = std::make_shared<std::string>();
    CLI::App* cmd = app.add_subcommand(
        "check", "Tells whether a WAV file suits the analysis (8000 Hz mono 16-bit PCM); exits with check_wav_file's code");
    cmd->add_option("file", *file, "WAV file")->required();
    cmd->callback([file, &ctx] {
        const int code = check_wav_file(file->c_str());
        std::printf("%s\n", describe_wav_check(*file, code).c_str());
        ctx.exit_code = code;
    });
}
