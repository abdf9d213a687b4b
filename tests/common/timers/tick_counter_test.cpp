#include "common/timers/tick_counter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "common/threading/thread.h"

namespace {

TEST(tick_counter, never_decreases_across_threads)
{
    // Each reader checks its own readings, and every reading is published so that a
    // reader also never sees a value below one another thread has already seen.
    std::atomic<std::uint64_t> highest_seen{0};
    std::atomic<bool> decreased{false};
    auto reader = [&] {
        std::uint64_t last = 0;
        for (int i = 0; i < 20000; ++i) {
            const std::uint64_t floor = highest_seen.load();
            const std::uint64_t now = tick_counter::get_current();
            if (now < last || now < floor) decreased = true;
            last = now;
            std::uint64_t seen = highest_seen.load();
            while (seen < now && !highest_seen.compare_exchange_weak(seen, now)) {
            }
        }
    };
    std::vector<std::thread> readers;
    for (int i = 0; i < 4; ++i) readers.emplace_back(reader);
    for (std::thread& r : readers) r.join();
    EXPECT_FALSE(decreased);
}

TEST(tick_counter, advances_in_whole_milliseconds)
{
    const std::uint64_t before = tick_counter::get_current();
    thread::sleep(30);
    const std::uint64_t after = tick_counter::get_current();
    EXPECT_GE(after - before, 29u);
    EXPECT_LT(after - before, 10000u);
}

}  // namespace
