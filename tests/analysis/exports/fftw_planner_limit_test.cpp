// FFTW's planning time limit, seen from a host that loads the analysis library at run time
// and plans with FFTW itself. FFTW has no getter for its limit; but a limit below 1e-10 s
// times out every measured plan at once, and a plan that timed out leaves a TIMEOUT
// record in FFTW's wisdom, so a host's own tiny limit shows whether it is still in force.
#include <fftw3.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "tests/support/loaded_module.h"
#include "tests/support/run_command.h"

namespace {

constexpr double TINY_LIMIT = 1e-12;

// Plans n points as a host would, from no wisdom: true when the planning timed out.
bool host_planning_timed_out(int n)
{
    fftw_forget_wisdom();
    double* in = fftw_alloc_real(static_cast<std::size_t>(n));
    fftw_complex* out = fftw_alloc_complex(static_cast<std::size_t>(n / 2 + 1));
    fftw_plan plan = fftw_plan_dft_r2c_1d(n, in, out, FFTW_MEASURE);
    char* wisdom = fftw_export_wisdom_to_string();
    const bool timed_out = wisdom != nullptr && std::strstr(wisdom, "TIMEOUT") != nullptr;
    std::free(wisdom);  // FFTW makes it with malloc
    fftw_destroy_plan(plan);
    fftw_free(in);
    fftw_free(out);
    return timed_out;
}

using analyze_call = int (*)(const unsigned char*, unsigned int, unsigned int, unsigned int, double*, unsigned int*);

TEST(fftw_planner_limit, loading_the_library_leaves_the_hosts_limit_alone_and_analyses_end_with_none)
{
    ASSERT_FALSE(host_planning_timed_out(64)) << "no limit: a 64-point plan is measured in full";
    fftw_set_timelimit(TINY_LIMIT);
    ASSERT_TRUE(host_planning_timed_out(64)) << "the host's own tiny limit must show";

    loaded_module library(built_program(VOXSIFT_LIBRARY_NAME));
    ASSERT_TRUE(library.loaded()) << library.error();
    EXPECT_TRUE(host_planning_timed_out(64)) << "loading the library changed the host's limit";

    // An analysis bounds its own planning and sets FFTW back to no limit afterwards.
    const auto analyze = reinterpret_cast<analyze_call>(library.symbol("analyze_mem_to_mem"));
    ASSERT_NE(analyze, nullptr);
    static unsigned char silence[2 * 56 + 1];
    double values[7];
    unsigned int written = 0;
    ASSERT_EQ(analyze(silence, sizeof silence, 7, 7, values, &written), 1);
    EXPECT_EQ(written, 7u);
    EXPECT_FALSE(host_planning_timed_out(64)) << "an analysis left a time limit in force";
    fftw_set_timelimit(FFTW_NO_TIMELIMIT);
}

}  // namespace
