#pragma once

#include <cstdint>
#include <string>

#include "common/common_api.h"

// What the server asks of the process and the machine it runs on.
class VARNEL_COMMON_API environment {
public:
    // Directory of the running program's executable, without a trailing separator;
    // empty (and reported) when it cannot be found.
    static std::string get_application_startup_path();
    static std::uint32_t get_processors_count();  // processors online
};
