#pragma once

#include <string>

#include "common/common_api.h"

// Joins and cuts paths on the platform's one separator; every other character,
// the other slash included, is ordinary.
class VARNEL_COMMON_API path {
public:
    static const char SEPARATOR;

    // The directory, one separator unless it already ends with one, then the name.
    static std::string combine(const std::string& directory, const std::string& name);
    // Cuts the last element off; a path without a separator is its own parent.
    static std::string parent(const std::string& path);
};
