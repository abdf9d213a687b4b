#include "analysis/kit/wisdom_cache.h"

// Windows keeps per-user caches under the local application data folder.
std::string wisdom_cache::user_cache_folder() { return from_environment("LOCALAPPDATA"); }
