/*
 * Calls the C exports with a log whose every method throws and checks that no exception reaches
 * the caller. Each table row wraps one export in a function returning long, so a single loop can
 * compare the results with the failure values. The log stays installed for the whole test with
 * flags 7, which lets the messages of both the exports and the streams through.
 */
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

#include "analysis/exports/voxsift.h"
#include "tests/support/capturing_log.h"

namespace {

// A host's log that throws from every call.
class throwing_log : public i_log {
public:
    void write(const char*, ...) override { throw std::runtime_error("write"); }
    void warning(const char*, ...) override { throw std::runtime_error("warning"); }
    void error(const char*, ...) override { throw std::runtime_error("error"); }
};

TEST(exports, a_log_that_throws_never_lets_an_exception_out)
{
    throwing_log log;
    installed_log install(&log, 7);
    // 400 bytes hold one whole 20 ms frame (320 bytes at 8 kHz and 16 bits), and out has room for
    // its 20 features.
    unsigned char pcm[400] = {};
    double out[20];
    unsigned int size = 0;
    struct case_ {
        const char* name;
        std::function<long()> call;
        long failure;
    };
    const case_ cases[] = {
        {"analyze, invalid argument", [&] { return long(analyze_mem_to_mem(nullptr, 400, 20, 20, out, &size)); }, 0},
        {"analyze, trace", [&] { return long(analyze_mem_to_mem(pcm, 400, 20, 20, out, &size)); }, 0},
        {"check", [] { return long(check_wav_file(nullptr)); }, 1},
        {"load", [&] { return load_wav_file_to_mem(nullptr, &size) == nullptr ? 0L : 1L; }, 0},
        {"save", [] { return long(save_memory_to_wav(nullptr, 4, "x.wav")); }, 0},
        {"memory_free", [] { memory_free(nullptr); return 0L; }, 0},
        {"create", [] { return create_voxsift_stream(nullptr, nullptr) == nullptr ? 0L : 1L; }, 0},
        {"start", [&] { return long(voxsift_stream_start_collect(nullptr, pcm, 4)); }, 0},
        {"add", [&] { return long(voxsift_stream_add_collect(nullptr, pcm, 4)); }, 0},
        {"stop", [] { return long(voxsift_stream_stop_collect(nullptr, 0)); }, 0},
        {"get", [] { return long(voxsift_stream_get_collected(nullptr, 0)); }, 0},
        {"ping", [] { return long(voxsift_stream_ping_remote(nullptr, "127.0.0.1", 9, 1, 0)); }, 0},
    };
    for (const case_& c : cases) {
        SCOPED_TRACE(c.name);
        // No row expects -1, so a call that throws before assigning fails the comparison below as
        // well.
        long result = -1;
        EXPECT_NO_THROW(result = c.call());
        EXPECT_EQ(result, c.failure);
    }
}

}  // namespace
