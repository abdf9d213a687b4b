#pragma once

#include <cstdint>
#include <mutex>
#include <string>

#include "analysis/kit/frame_rule.h"
#include "analysis/kit/i_frame_source.h"

class audio_input;

// The frames of a file, read at their offsets: each run reads its own part of the file, so
// that several may be read at once. A frame counts when at least one byte follows it, and
// each run reads that byte too: a file that became shorter since it was opened is told.
// An interruption (the host's caught Ctrl-C) ends the reading between two runs.
class file_frame_source : public i_frame_source {
public:
    // Whether the host asks the reading to stop; null: never.
    using interruption_check = bool (*)();

    file_frame_source(audio_input& in, unsigned int frame_ms, interruption_check stop = nullptr);

    std::string shown() const override;
    std::uint64_t frames_known() const override { return total; }
    bool parallel() const override { return true; }
    e_fill fill(frame_run& run, std::size_t most, bool wait) override;
    bool finish(std::string& why) override;

private:
    // Takes the next run's place in the file; false once there is none (or Ctrl-C came).
    bool claim(frame_run& run, std::size_t most);

    audio_input& in;
    const frame_rule rule;
    const std::uint64_t total;
    const interruption_check stop;
    std::mutex lock;  // guards what follows
    std::uint64_t next_frame = 0;
    bool over = false;
    bool interrupted = false;
    bool cut_short = false;  // the file held less than it did when it was opened
};
