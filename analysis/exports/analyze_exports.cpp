#include <cstdint>
#include <limits>

#include "analysis/exports/export_guard.h"
#include "analysis/exports/voxsift.h"
#include "analysis/features/audio_analyzer.h"

namespace {

void analyzing_failed() { report_error("voxsift_engine.analyze_memory -- analyzing failed"); }

// Refuses what cannot be analysed before any memory is asked for: frame sizes whose
// 32-bit byte counts wrap, buffers that hold no frame, and outputs whose size in bytes
// would not fit in 32 bits.
bool analysis_fits(std::uint32_t in_buf_len, std::uint32_t feature_count, std::uint32_t frame_ms)
{
    if (voxsift_frame_count(in_buf_len, frame_ms) == 0) return false;
    return voxsift_output_count(in_buf_len, feature_count, frame_ms) * sizeof(double) <=
           std::numeric_limits<std::uint32_t>::max();
}

int analyze(const unsigned char* in_buf, std::uint32_t in_buf_len, std::uint32_t feature_count,
            std::uint32_t frame_ms, double* out_buf, unsigned int* out_size)
{
    const std::size_t frame_bytes = voxsift_frame_bytes(frame_ms);
    const std::uint32_t frames = voxsift_frame_count(in_buf_len, frame_ms);

    audio_analyzer analyzer(VOXSIFT_SAMPLE_RATE, frame_ms, feature_count);
    // Each frame's samples are read where they stand and its values written straight into
    // their place in the output: value j of frame i at i x feature_count + j.
    for (std::uint32_t frame = 0; frame < frames; ++frame)
        analyzer.compute_frame(in_buf + frame * frame_bytes, out_buf + static_cast<std::size_t>(frame) * feature_count);

    const auto count = static_cast<std::uint32_t>(voxsift_output_count(in_buf_len, feature_count, frame_ms));
    *out_size = count;
    if (i_log* log = general_log()) log->write("voxsift_engine.analyze_memory -- ok, total feature count = %u", count);
    return 1;
}

}  // namespace

extern "C" VOXSIFT_API int VOXSIFT_CALL analyze_mem_to_mem(const unsigned char* in_buf, unsigned int in_buf_len,
                                                           unsigned int feature_count, unsigned int framesize,
                                                           double* out_buf, unsigned int* out_size)
{
    return run_export(0, [&] {
        const char* invalid = nullptr;
        if (in_buf == nullptr)
            invalid = "voxsift_engine.analyze_memory -- invalid parameter 'in_buf'";
        else if (in_buf_len == 0)
            invalid = "voxsift_engine.analyze_memory -- invalid parameter 'in_buf_len'";
        else if (feature_count == 0)
            invalid = "voxsift_engine.analyze_memory -- invalid parameter 'feature_count'";
        else if (framesize == 0)
            invalid = "voxsift_engine.analyze_memory -- invalid parameter 'framesize'";
        else if (out_buf == nullptr)
            invalid = "voxsift_engine.analyze_memory -- invalid parameter 'out_buf'";
        else if (out_size == nullptr)
            invalid = "voxsift_engine.analyze_memory -- invalid parameter 'out_size'";
        if (invalid != nullptr) {
            report_error(invalid);
            return 0;
        }

        try {
            if (i_log* log = general_log())
                log->write("voxsift_engine.analyze_memory -- in buffer = 0x%p, in buffer size = %u, out buffer = 0x%p, "
                           "feature count = %u, framesize = %u",
                           static_cast<const void*>(in_buf), in_buf_len, static_cast<void*>(out_buf), feature_count,
                           framesize);
            if (!analysis_fits(in_buf_len, feature_count, framesize)) {
                analyzing_failed();
                return 0;
            }
            return analyze(in_buf, in_buf_len, feature_count, framesize, out_buf, out_size);
        } catch (...) {
            // Memory for the analysis could not be had; nothing was written to the outputs.
            analyzing_failed();
            return 0;
        }
    });
}
