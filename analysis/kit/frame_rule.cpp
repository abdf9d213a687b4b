/*
 * Words the message for an input too short to give a frame.
 */
#include "analysis/kit/frame_rule.h"

std::string frame_rule::too_short(const std::string& shown, std::uint64_t bytes) const
{
    // Dividing by 16 undoes the constructor's product: 320 bytes are 20 ms.
    return shown + " holds " + std::to_string(bytes) + " bytes, too short for one " +
           std::to_string(bytes_per_frame / 16) + " ms frame (more than " + std::to_string(bytes_per_frame) +
           " bytes are needed)";
}
