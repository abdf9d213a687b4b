#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "analysis/kit/frame_run.h"
#include "analysis/kit/i_frame_sink.h"
#include "analysis/kit/i_frame_source.h"
#include "analysis/kit/i_run_analysis.h"

// The analysis of a source of any length, run by run: the source fills runs of frames, an
// analysis gives their values (by default the analysis library's analyzer over whole
// frames), and a sink takes them in input order.
//
// run: `jobs` threads analyse (each with an analysis of its own, planned once) and the
// calling thread puts each run as soon as it and those before it are done. A filler thread
// of its own reads the source ahead of them, so that reading, analysing and writing
// overlap; a source read at several places at once (a file) is read by the analysing
// threads themselves instead where there are two or more, each its own run, so that the
// reading is shared out too. A bounded number of runs is in use, so memory stays the same
// whatever the length; frames are independent, so the values are those of one analysis
// over the whole input.
//
// run_here and pump: everything on the calling thread, with one analyzer kept from call to
// call: for a live source, whose frames each go on as soon as they are there (run_here waits
// in the source), and for many live sources that one thread serves in turn (pump does not
// wait). A pipeline serves one source at a time; each of many sources gets its own.
class frame_pipeline {
public:
    frame_pipeline(unsigned int features, unsigned int frame_ms, run_analysis_maker make = nullptr);
    ~frame_pipeline();

    frame_pipeline(const frame_pipeline&) = delete;
    frame_pipeline& operator=(const frame_pipeline&) = delete;

    // The threads worth using for `frames` frames (i_frame_source::UNKNOWN_FRAMES: all of
    // them): one per 1024 frames, at most one per processor this process may use.
    static unsigned int default_jobs(std::uint64_t frames);

    // Reads the source to its end, analysing on `jobs` threads (0: default_jobs). False with
    // one sentence in why: the source's, the sink's, or memory that ran out.
    bool run(i_frame_source& source, i_frame_sink& sink, unsigned int jobs, std::string& why);
    // The same on this thread alone, waiting in the source for each run.
    bool run_here(i_frame_source& source, i_frame_sink& sink, std::string& why);
    // On this thread alone, without waiting: every frame the source has now. `ended` once the
    // source has ended (its finish then said how).
    bool pump(i_frame_source& source, i_frame_sink& sink, bool& ended, std::string& why);
    // Plans this thread's analyzer now, so that a live source's first frame does not wait
    // for it. Throws std::bad_alloc.
    void prepare();

    // Frames put to the sink so far.
    std::uint64_t frames_done() const { return done; }

private:
    // The most frames of one run: under a megabyte of samples and of values.
    std::size_t run_frames() const;
    // One run on this thread: filled, analysed and put. False with why on a failure.
    bool step(i_frame_source& source, i_frame_sink& sink, bool wait, e_fill& got, std::string& why);

    const unsigned int features;
    const unsigned int frame_ms;
    const run_analysis_maker make;
    std::atomic<std::uint64_t> done{0};
    std::unique_ptr<i_run_analysis> own_analysis;  // run_here's and pump's
    frame_run own_run;
};
