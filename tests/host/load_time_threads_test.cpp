#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <thread>

#include "tests/support/loaded_module.h"
#include "tests/support/wait_until.h"

namespace {

using std::chrono::milliseconds;

// A loader that waits for a thread started under its lock never returns; any load that
// returns at all returns in milliseconds, so the bound only needs to tell the two apart.
constexpr milliseconds LOAD_LIMIT{5000};
constexpr milliseconds WAIT_LIMIT{10000};

// A library whose load-time code starts a thread, a thread pool, an event pool and a
// threaded timer loads at once, and each of them runs once loading has finished.
TEST(load_time_threads, a_library_that_starts_threads_while_loading_loads_and_they_run)
{
    std::unique_ptr<loaded_module> module;
    std::atomic<bool> returned{false};
    const auto began = std::chrono::steady_clock::now();
    std::thread loader([&] {
        module = std::make_unique<loaded_module>(LOAD_TIME_THREADS_LIBRARY);
        returned = true;
    });
    if (!wait_until([&] { return returned.load(); }, LOAD_LIMIT)) {
        // The loader holds its lock for good: nothing can unload it or join the thread.
        loader.detach();
        FAIL() << "loading did not return within " << LOAD_LIMIT.count() << " ms";
    }
    loader.join();
    const auto load_ms = std::chrono::duration_cast<milliseconds>(std::chrono::steady_clock::now() - began).count();
    ASSERT_TRUE(module->loaded()) << module->error();
    RecordProperty("load_ms", static_cast<int>(load_ms));

    using count_call = int (*)(int);
    using tid_call = std::uint32_t (*)(int);
    using stop_call = void (*)();
    const auto count = reinterpret_cast<count_call>(module->symbol("load_time_count"));
    const auto tid = reinterpret_cast<tid_call>(module->symbol("load_time_tid"));
    const auto stop = reinterpret_cast<stop_call>(module->symbol("load_time_stop"));
    ASSERT_TRUE(count != nullptr && tid != nullptr && stop != nullptr);

    struct case_ {
        const char* name;
        int what;
        int at_least;
    };
    const case_ cases[] = {
        {"the thread's target", 0, 1},   {"the pool's task", 1, 1},         {"the timer's ticks", 2, 3},
        {"the pool's first workers", 3, 5}, {"the event pool's stock", 4, 5},
    };
    for (const case_& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(wait_until([&] { return count(c.what) >= c.at_least; }, WAIT_LIMIT)) << count(c.what);
    }
    // The id kept at start is the one the thread has as its own.
    EXPECT_NE(tid(0), 0u);
    EXPECT_EQ(tid(0), tid(1));
    stop();
}

}  // namespace
