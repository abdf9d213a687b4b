#include "tests/support/run_command.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>

#include "tests/support/file_bytes.h"

temp_dir::temp_dir()
{
    std::random_device seed;
    std::mt19937_64 gen(seed());
    for (;;) {
        auto candidate = std::filesystem::temp_directory_path() / ("varnel-test-" + std::to_string(gen()));
        if (std::filesystem::create_directory(candidate)) {
            path_ = candidate.string();
            return;
        }
    }
}

temp_dir::~temp_dir()
{
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

command_result run_command(const std::string& command_line, const std::string& standard_input)
{
    temp_dir dir;
    const std::string in = dir.file("in"), out = dir.file("out"), err = dir.file("err");
    std::ofstream(in, std::ios::binary) << standard_input;
    const std::string full = "(" + command_line + ") <'" + in + "' >'" + out + "' 2>'" + err + "'";
    const int status = std::system(full.c_str());
    command_result r;
    r.exit_code = exit_code_of(status);
    r.out = read_file_text(out);
    r.err = read_file_text(err);
    return r;
}

std::string built_program(const std::string& name) { return std::string(VARNEL_BINARY_DIR) + "/bin/" + name; }
