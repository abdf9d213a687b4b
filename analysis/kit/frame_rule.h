#pragma once

#include <cstdint>
#include <string>

// The frame rule of the analysis over inputs of any length: a frame of MS milliseconds is
// B = 16 x MS bytes, and analyze_mem_to_mem analyses a frame only when at least one byte of
// its input follows it (voxsift_frame_count). A live source, whose next bytes are still to
// come, passes on every whole frame instead; at its end the last whole frame counts too.
class frame_rule {
public:
    explicit frame_rule(unsigned int frame_ms) : bytes_per_frame(16ull * frame_ms) {}

    std::uint64_t frame_bytes() const { return bytes_per_frame; }
    // Frames an analysis takes from `bytes` bytes: (bytes - 1) / B, 0 when they hold no frame.
    std::uint64_t frames_in(std::uint64_t bytes) const
    {
        return bytes > bytes_per_frame ? (bytes - 1) / bytes_per_frame : 0;
    }
    // Frames whose bytes are all there: B x frames <= bytes.
    std::uint64_t whole_frames(std::uint64_t bytes) const { return bytes / bytes_per_frame; }

    // "SHOWN holds N bytes, too short for one MS ms frame (more than B bytes are needed)".
    std::string too_short(const std::string& shown, std::uint64_t bytes) const;

private:
    std::uint64_t bytes_per_frame;
};
