#include "common/system/path.h"

#include <filesystem>

// The platform's own separator, '/' or '\\'; the only place that knows it.
const char path::SEPARATOR = static_cast<char>(std::filesystem::path::preferred_separator);

std::string path::combine(const std::string& directory, const std::string& name)
{
    if (name.empty()) return directory;
    if (directory.empty()) return name;
    std::string result = directory;
    if (result.back() != SEPARATOR) result += SEPARATOR;
    result += name;
    return result;
}

std::string path::parent(const std::string& path)
{
    if (path.size() <= 1) return path;
    std::string result = path;
    if (result.back() == SEPARATOR) result.pop_back();
    const std::string::size_type last = result.rfind(SEPARATOR);
    if (last == std::string::npos) return result;
    // A separator at the start is the root and stays.
    result.resize(last == 0 ? 1 : last);
    return result;
}
