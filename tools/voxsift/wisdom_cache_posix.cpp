#include "tools/voxsift/wisdom_cache.h"

#include <filesystem>

std::string wisdom_cache::user_cache_folder()
{
    const std::string home = from_environment("HOME");
    return home.empty() ? std::string() : (std::filesystem::path(home) / ".cache").string();
}
