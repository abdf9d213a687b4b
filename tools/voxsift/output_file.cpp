#include "tools/voxsift/output_file.h"

#include <cerrno>
#include <cstring>

#include "tools/voxsift/standard_streams.h"

output_file::~output_file()
{
    if (file != nullptr && file != stdout) std::fclose(file);
}

bool output_file::open(const std::string& path, std::string& why)
{
    name = path;
    if (is_standard_output(path)) {
        standard_streams::make_binary(stdout);
        file = stdout;
        return true;
    }
    file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        why = "could not create '" + path + "' (" + std::strerror(errno) + ")";
        return false;
    }
    return true;
}

bool output_file::close(std::string& why)
{
    if (file == nullptr) return true;
    const std::string shown = is_standard_output(name) ? "standard output" : "'" + name + "'";
    bool ok = std::fflush(file) == 0 && std::ferror(file) == 0;
    int code = errno;
    if (file != stdout) {
        if (std::fclose(file) != 0 && ok) {
            ok = false;
            code = errno;
        }
    }
    file = nullptr;
    if (!ok) why = "could not write " + shown + " (" + std::strerror(code) + ")";
    return ok;
}
