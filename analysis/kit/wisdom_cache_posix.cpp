#include "analysis/kit/wisdom_cache.h"

#include <filesystem>

std::string wisdom_cache::user_cache_folder()
{
    // A home that does not exist (HOME=/nonexistent for a service) gets no folders made under it.
    const std::string home = from_environment("HOME");
    std::error_code ec;
    if (home.empty() || !std::filesystem::is_directory(home, ec)) return std::string();
    return (std::filesystem::path(home) / ".cache").string();
}
