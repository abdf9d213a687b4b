#pragma once

#include <string>

// Runs a shell command line and captures what it printed, for tests of the host tool.
struct command_result {
    int exit_code;
    std::string out;
    std::string err;
};

command_result run_command(const std::string& command_line, const std::string& standard_input = "");

// Path of a program built beside the tests (in the build's bin folder).
std::string built_program(const std::string& name);

// A fresh empty directory under the system's temporary folder, removed with the object.
class temp_dir {
public:
    temp_dir();
    ~temp_dir();
    temp_dir(const temp_dir&) = delete;
    temp_dir& operator=(const temp_dir&) = delete;
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};
