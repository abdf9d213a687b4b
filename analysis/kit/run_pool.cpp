/*
 * Moves pointers to a fixed set of runs from the free list through the filled and analysed ones
 * and back, all under one mutex. A run that has been taken is in none of the lists and belongs to
 * the thread that took it until it is given back. The counts of fillers left and of runs being
 * analysed tell the waiting stages when no further run can arrive.
 */
#include "analysis/kit/run_pool.h"

#include <algorithm>

run_pool::run_pool(std::size_t count, unsigned int fillers) : runs(count), fillers_left(fillers)
{
    // These pointers stay good because the vector of runs is never resized.
    for (frame_run& run : runs) free_runs.push_back(&run);
}

void run_pool::wake_all()
{
    free_or_over.notify_all();
    filled_or_over.notify_all();
    analysed_or_over.notify_all();
}

frame_run* run_pool::take_free()
{
    std::unique_lock<std::mutex> hold(lock);
    free_or_over.wait(hold, [&] { return halted || filling_over || !free_runs.empty(); });
    if (halted || filling_over) return nullptr;
    frame_run* run = free_runs.back();
    free_runs.pop_back();
    return run;
}

void run_pool::give_filled(frame_run* run)
{
    std::lock_guard<std::mutex> hold(lock);
    filled_runs.push_back(run);
    filled_or_over.notify_one();
}

void run_pool::give_back_unfilled(frame_run* run)
{
    std::lock_guard<std::mutex> hold(lock);
    free_runs.push_back(run);
    free_or_over.notify_one();
}

void run_pool::filler_ended()
{
    std::lock_guard<std::mutex> hold(lock);
    if (fillers_left > 0) --fillers_left;
    // Other fillers may still hold runs, so this only stops new takes; the later stages go by
    // fillers_left.
    filling_over = true;
    wake_all();
}

void run_pool::filler_not_started()
{
    std::lock_guard<std::mutex> hold(lock);
    if (fillers_left > 0) --fillers_left;
    wake_all();
}

frame_run* run_pool::take_filled()
{
    std::unique_lock<std::mutex> hold(lock);
    filled_or_over.wait(hold, [&] { return halted || !filled_runs.empty() || fillers_left == 0; });
    if (halted || filled_runs.empty()) return nullptr;
    frame_run* run = filled_runs.front();
    filled_runs.pop_front();
    // Counted under the same lock as the removal: otherwise the putter could see the run nowhere
    // and end too early.
    ++analysing;
    return run;
}

void run_pool::give_analysed(frame_run* run)
{
    std::lock_guard<std::mutex> hold(lock);
    --analysing;
    analysed_runs.push_back(run);
    analysed_or_over.notify_one();
}

void run_pool::give_analysed_unqueued(frame_run* run)
{
    std::lock_guard<std::mutex> hold(lock);
    // The analysing count is left alone: the thread giving this run still counts as a filler,
    // which keeps the putter waiting.
    analysed_runs.push_back(run);
    analysed_or_over.notify_one();
}

// The filling has ended and no run is on its way: a run still missing will never come.
bool run_pool::nothing_more_to_put() const { return fillers_left == 0 && filled_runs.empty() && analysing == 0; }

frame_run* run_pool::take_next()
{
    std::unique_lock<std::mutex> hold(lock);
    const auto next = [&] {
        return std::find_if(analysed_runs.begin(), analysed_runs.end(),
                            [&](const frame_run* r) { return r->first_frame == next_frame; });
    };
    analysed_or_over.wait(hold, [&] { return halted || next() != analysed_runs.end() || nothing_more_to_put(); });
    const auto found = next();
    if (halted || found == analysed_runs.end()) return nullptr;
    frame_run* run = *found;
    analysed_runs.erase(found);
    return run;
}

void run_pool::give_put(frame_run* run)
{
    std::lock_guard<std::mutex> hold(lock);
    // Moves the turn on only after the put: after a run of 100 frames from 0, the run whose
    // first_frame is 100 is next.
    next_frame += run->frames;
    free_runs.push_back(run);
    free_or_over.notify_one();
}

void run_pool::stop()
{
    std::lock_guard<std::mutex> hold(lock);
    halted = true;
    wake_all();
}
