#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

#include "analysis/kit/frame_run.h"

// The runs of a frame pipeline and their hand-over between its three stages: fillers take
// a free run and fill it from the source, workers analyse filled runs, and the putter takes
// analysed runs in input order (by first frame) and gives them back free. A bounded number
// of runs is in use, so a stage that gets ahead waits. Every wait ends once stop is asked.
class run_pool {
public:
    run_pool(std::size_t runs, unsigned int fillers);

    run_pool(const run_pool&) = delete;
    run_pool& operator=(const run_pool&) = delete;

    // Filler side: a free run, null once stopped or once a filler found the source's end.
    frame_run* take_free();
    void give_filled(frame_run* run);
    void give_back_unfilled(frame_run* run);
    // Each filler says so when it ends; the first one that found the end ends the filling
    // for all (after a failure a run may be missing, and the runs after it would wait for
    // it), the last one to end lets the putter see that nothing more comes.
    void filler_ended();
    // One of the fillers counted could not be started.
    void filler_not_started();

    // Worker side: a filled run, null once none is left and none will come, or stopped.
    frame_run* take_filled();
    void give_analysed(frame_run* run);
    // For a worker that filled the run itself (a filler too): the run never queued.
    void give_analysed_unqueued(frame_run* run);

    // Putter side: the analysed run whose turn has come, null once every run is put (or one
    // that never came ended the filling) or stopped; a put run goes back free.
    frame_run* take_next();
    void give_put(frame_run* run);

    void stop();

private:
    bool nothing_more_to_put() const;
    void wake_all();

    std::mutex lock;
    // One for each side that waits, so that a hand-over wakes only a thread it concerns.
    std::condition_variable free_or_over, filled_or_over, analysed_or_over;
    std::vector<frame_run> runs;
    std::vector<frame_run*> free_runs;
    std::deque<frame_run*> filled_runs;
    std::vector<frame_run*> analysed_runs;
    unsigned int fillers_left;
    bool filling_over = false;
    std::size_t analysing = 0;
    std::uint64_t next_frame = 0;
    bool halted = false;
};
