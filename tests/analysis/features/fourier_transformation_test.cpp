/*
 * Checks a transformation that create plans for one frame size, execute runs and destroy releases.
 * execute refuses, leaving the output as it was, unless a plan exists and the frame has exactly
 * the planned length. On success it sizes the output to half the frame length, rounded down, and
 * the values are not normalised, so entry 0 is the plain sum of the samples. The last test plans
 * on two threads at once, with separate objects that still share the planner lock.
 */
#include "analysis/features/fourier_transformation.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <complex>
#include <thread>
#include <vector>

namespace {

using spectrum = std::vector<std::complex<double>>;

const double PI = std::acos(-1.0);

TEST(fourier_transformation, delivers_the_lower_half_of_the_spectrum)
{
    struct case_ {
        const char* name;
        std::uint32_t size;
        std::size_t entries;
    };
    // 160 samples give entries 0 to 79; entry 80, at half the sampling rate, is not delivered.
    const case_ cases[] = {{"N = 160", 160, 80}, {"N = 5 rounds down", 5, 2}, {"N = 1 gives nothing", 1, 0}};
    for (const case_& c : cases) {
        SCOPED_TRACE(c.name);
        fourier_transformation t;
        ASSERT_TRUE(t.create(c.size));
        std::vector<double> frame(c.size);
        // The samples cycle through -3 to 3. In 160 of them, 22 full cycles cancel out and the
        // remaining -3, -2, -1, 0, 1, 2 leave a sum of -3; 5 samples sum to -5. Entry 0 is thus
        // tested against a value other than zero.
        for (std::uint32_t n = 0; n < c.size; ++n) frame[n] = static_cast<double>(n % 7) - 3.0;
        // Three entries match none of the expected sizes, so a successful run has to resize the
        // output as well as overwrite it.
        spectrum out(3, {9.0, 9.0});
        ASSERT_TRUE(t.execute(&frame, &out));
        ASSERT_EQ(out.size(), c.entries);
        if (!out.empty()) {
            double sum = 0;
            for (double v : frame) sum += v;
            EXPECT_DOUBLE_EQ(out[0].real(), sum);
            EXPECT_EQ(out[0].imag(), 0.0);
        }
    }
}

TEST(fourier_transformation, a_cosine_at_bin_k_gives_n_over_2_times_its_amplitude_there)
{
    const std::uint32_t n = 160;
    const int k = 13;
    const double amplitude = 1000.0;
    fourier_transformation t;
    ASSERT_TRUE(t.create(n));
    std::vector<double> frame(n);
    // The frame holds exactly 13 whole periods, so nothing leaks into neighbouring entries. Half
    // of the cosine's energy lands in entry 13 as 80 * 1000 = 80000, the other half in the
    // mirrored entry 147, outside the delivered half.
    for (std::uint32_t i = 0; i < n; ++i) frame[i] = amplitude * std::cos(2 * PI * k * i / n);
    spectrum out;
    ASSERT_TRUE(t.execute(&frame, &out));
    ASSERT_EQ(out.size(), n / 2);
    for (std::uint32_t i = 0; i < out.size(); ++i) {
        SCOPED_TRACE(i);
        if (i == static_cast<std::uint32_t>(k)) {
            EXPECT_NEAR(out[i].real(), n / 2 * amplitude, 1e-6);
            EXPECT_NEAR(out[i].imag(), 0.0, 1e-6);
        } else {
            EXPECT_NEAR(std::abs(out[i]), 0.0, 1e-6);
        }
    }
}

TEST(fourier_transformation, a_constant_frame_has_energy_only_in_entry_0)
{
    fourier_transformation t;
    ASSERT_TRUE(t.create(160));
    std::vector<double> frame(160, 5.0);
    spectrum out;
    ASSERT_TRUE(t.execute(&frame, &out));
    EXPECT_DOUBLE_EQ(out[0].real(), 800.0);
    for (std::size_t i = 1; i < out.size(); ++i) EXPECT_NEAR(std::abs(out[i]), 0.0, 1e-9) << i;
}

TEST(fourier_transformation, refuses_without_plan_or_with_a_wrong_frame_and_leaves_output_alone)
{
    fourier_transformation t;
    std::vector<double> frame(160, 1.0);
    // A recognisable content and length, so that a refusal which cleared, resized or partly wrote
    // the output would fail the comparison.
    const spectrum before(4, {1.0, 2.0});
    spectrum out = before;
    EXPECT_FALSE(t.execute(&frame, &out)) << "before create";
    EXPECT_EQ(out, before);

    ASSERT_TRUE(t.create(160));
    std::vector<double> short_frame(159, 1.0);
    EXPECT_FALSE(t.execute(&short_frame, &out));
    EXPECT_EQ(out, before);
    EXPECT_FALSE(t.execute(nullptr, &out));
    EXPECT_FALSE(t.execute(&frame, nullptr));
    EXPECT_EQ(out, before);

    t.destroy();
    // The second call finds no plan and must do nothing; releasing the same plan twice would be
    // undefined.
    t.destroy();
    EXPECT_FALSE(t.execute(&frame, &out)) << "after destroy";
    EXPECT_EQ(out, before);
}

TEST(fourier_transformation, create_again_replaces_the_plan)
{
    fourier_transformation t;
    ASSERT_TRUE(t.create(160));
    ASSERT_TRUE(t.create(40));
    std::vector<double> frame160(160, 1.0), frame40(40, 1.0);
    spectrum out;
    // The old size must be refused now: the buffers are planned for 40 samples, and a frame of 160
    // would not fit them.
    EXPECT_FALSE(t.execute(&frame160, &out));
    ASSERT_TRUE(t.execute(&frame40, &out));
    EXPECT_EQ(out.size(), 20u);
}

TEST(fourier_transformation, refuses_sizes_whose_buffers_cannot_be_counted_in_32_bits)
{
    fourier_transformation t;
    EXPECT_FALSE(t.create(0));
    EXPECT_FALSE(t.create(0x10000000u)) << "N x 16 wraps to 0";
    // 0x80000008 x 16 is 2^35 + 128, which wraps to 128. Unlike the 0 above, that looks like a
    // usable size, room for 8 complex entries.
    EXPECT_FALSE(t.create(0x80000008u));
    // Eight samples are what the wrapped size would suggest, so this shows that the refused create
    // left no plan behind.
    std::vector<double> frame(8, 1.0);
    spectrum out;
    EXPECT_FALSE(t.execute(&frame, &out));
}

// Planning a huge frame holds the planner lock only about as long as the planning time
// limit, so small analyses on other threads keep completing meanwhile.
TEST(fourier_transformation, a_huge_plan_does_not_stall_small_plans_on_other_threads)
{
    using clock = std::chrono::steady_clock;
    const std::uint32_t huge = 65536 * 8;  // a 65,536 ms frame
    std::atomic<bool> huge_done{false};
    std::atomic<bool> huge_ok{false};
    std::thread big([&] {
        fourier_transformation t;
        std::vector<double> frame(huge, 1.0);
        spectrum out;
        huge_ok = t.create(huge) && t.execute(&frame, &out) && out.size() == huge / 2;
        huge_done = true;
    });

    int completed = 0;
    clock::duration longest{};
    std::vector<double> frame(160, 1.0);
    while (!huge_done) {
        // The time covers planning, running and destroying, so a wait for the other thread in any
        // of the three counts.
        const clock::time_point start = clock::now();
        fourier_transformation t;
        spectrum out;
        const bool ok = t.create(160) && t.execute(&frame, &out);
        t.destroy();
        longest = std::max(longest, clock::now() - start);
        if (ok) ++completed;
    }
    big.join();

    EXPECT_TRUE(huge_ok);
    // Without a completed analysis, longest could still be zero and the time bound below would
    // prove nothing.
    EXPECT_GT(completed, 0);
    // Generous: the limit is 1 s; unbounded, this plan alone measures for over 10 s.
    EXPECT_LT(std::chrono::duration<double>(longest).count(), 5 * fourier_transformation::PLANNING_TIME_LIMIT);
}

}  // namespace
