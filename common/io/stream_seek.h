#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>

#include "common/io/stream_base.h"

// Where a seek lands, the same arithmetic for the file and the memory stream: the
// position never leaves [0, length], a positive offset from the end counts as 0, and a
// positive offset from the current position whose sum overflows lands at the end.
// The streams differ only in an origin they do not know: the file stream counts it
// from the end, the memory stream stays where it is. Internal: header only, not exported.
class stream_seek {
public:
    enum e_unknown_origin { unknown_from_end, unknown_stays };

    static std::int64_t target(e_seek_origin origin, std::int64_t offset, std::int64_t position,
                               std::int64_t length, e_unknown_origin unknown)
    {
        const bool known = origin == seek_begin || origin == seek_current || origin == seek_end;
        std::int64_t target = position;
        if (!known && unknown == unknown_stays) return std::clamp<std::int64_t>(target, 0, length);
        switch (origin) {
        case seek_begin:
            target = offset;
            break;
        case seek_current:
            if (offset > 0 && position > std::numeric_limits<std::int64_t>::max() - offset)
                target = length;  // the sum would overflow: past the end
            else
                target = position + offset;
            break;
        default:  // seek_end, and an unknown origin counted from the end
            target = length + (offset > 0 ? 0 : offset);
            break;
        }
        return std::clamp<std::int64_t>(target, 0, length);
    }
};
