#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "analysis/kit/feature_steps.h"
#include "analysis/kit/frame_run.h"
#include "analysis/kit/i_frame_sink.h"
#include "analysis/kit/row_store.h"

class file_cmvn;

// The feature steps as a stage between a frame pipeline's analysis and its sink, itself a
// sink that hands what the steps make to the next one. Each run's cepstra are made on the
// thread that analysed it, beside the other runs; the deltas, which wait for the rows after
// a row, and the normalisation run in input order as the runs are put. A whole-input
// normalisation keeps every row (row_store) and hands them on only at finish; the running
// one, for a live input, normalises each row against the last rows up to it (running_cmvn)
// and holds nothing back. Without ordered steps the next sink's prepare runs beside the analysis too.
class transform_stage : public i_frame_sink {
public:
    enum class e_normalisation { whole_input, running };

    // Throws std::bad_alloc. kept_in_memory: what a whole-input normalisation keeps in
    // memory before the rest goes to a scratch file.
    transform_stage(const feature_steps& steps, unsigned int features, i_frame_sink& next,
                    e_normalisation normalisation = e_normalisation::whole_input,
                    std::size_t kept_in_memory = row_store::MEMORY_BYTES);
    ~transform_stage() override;

    // Values per frame that the next sink gets.
    std::size_t width() const { return out_width; }

    void prepare(frame_run& run) override;
    bool put(const frame_run& run, std::string& why) override;
    // The input has ended: what the steps held back goes on. False with one sentence in why.
    bool finish(std::string& why);

private:
    // Hands rows (out_width values each) to the next sink as one run.
    bool pass(std::vector<double>& rows, std::string& why);
    // Hands `passed`, `count` rows, to the next sink after the frames handed so far.
    bool hand_on(std::size_t count, std::string& why);
    bool normalise_kept(std::string& why);

    const unsigned int features;
    i_frame_sink& next;
    std::unique_ptr<i_row_transform> cepstra;
    std::unique_ptr<i_row_transform> deltas;
    std::unique_ptr<i_row_transform> running;  // the running normalisation
    std::unique_ptr<file_cmvn> whole;          // the whole-input one's statistics
    std::unique_ptr<row_store> kept;           // and the rows it keeps until the end
    const std::size_t out_width;
    const bool ordered;       // a step runs as the runs are put
    frame_run passed;         // the run handed on
    std::vector<double> rows;  // what the ordered steps made of a run
    std::uint64_t handed = 0;  // frames handed on
};
