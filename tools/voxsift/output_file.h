#pragma once

#include <cstdio>
#include <string>

// A file a command writes its result to; "-" is standard output.
class output_file {
public:
    output_file() = default;
    ~output_file();

    output_file(const output_file&) = delete;
    output_file& operator=(const output_file&) = delete;

    // False with a sentence in why when the file cannot be created.
    bool open(const std::string& name, std::string& why);
    std::FILE* get() const { return file; }
    // Flushes and closes; false with a sentence in why when anything was not written.
    bool close(std::string& why);

    static bool is_standard_output(const std::string& name) { return name == "-"; }

private:
    std::FILE* file = nullptr;
    std::string name;
};
