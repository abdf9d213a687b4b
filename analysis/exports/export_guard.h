#pragma once

#include "common/log/log_guard.h"

// What the C exports share. Nothing may leave a C function: a body that throws (memory
// that cannot be had, a host's log that throws) ends as the export's failure result.
template <typename Result, typename Body>
Result run_export(Result failure, Body&& body) noexcept
{
    try {
        return body();
    } catch (...) {
        return failure;
    }
}
