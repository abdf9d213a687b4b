#include "common/timers/threaded_timer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <string>
#include <thread>
#include <vector>

#include <pthread.h>

#include "common/timers/i_threaded_timer_user.h"
#include "tests/support/capturing_log.h"
#include "tests/support/event_creation_failure.h"

namespace {

class counting_timer_user : public i_threaded_timer_user {
public:
    void threaded_timer_proc(threaded_timer*) override { ++calls; }
    std::atomic<int> calls{0};
};

// A wait that cannot wait would tick without pause and could never see stop: the
// thread ends after the failed wait instead. A failed wait that happens to cross a
// millisecond of the tick counter looks like an early return and is tried again, so
// one to three failures are reported, then nothing more.
TEST(threaded_timer_posix, a_failed_wait_ends_the_thread_without_ticking)
{
    capturing_log log;
    installed_log install(&log);
    counting_timer_user user;
    threaded_timer timer;
    fail_event_creation(ENOMEM);
    timer.start(&user, 5, false);
    fail_event_creation(0);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const std::size_t settled = log.size();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(log.size(), settled) << "the thread goes on after its wait failed";
    timer.stop();
    EXPECT_EQ(user.calls, 0);

    const std::string wait_failed = "event.wait -- WaitForSingleObject() failed. returned value = 4294967295. error = 22.";
    std::vector<std::string> errors = log.errors();
    ASSERT_GE(errors.size(), 4u);
    const std::size_t failed_waits = errors.size() - 3;
    EXPECT_LE(failed_waits, 3u);
    std::vector<std::string> expected{"event.event -- CreateEvent() failed. error = 12."};
    expected.insert(expected.end(), failed_waits, wait_failed);
    expected.push_back("event.set -- SetEvent() failed. error = 22.");
    expected.push_back("event.~event -- CloseHandle() failed. error = 22.");
    EXPECT_EQ(errors, expected);

    // The timer starts afresh with a working event.
    timer.start(&user, 5, false);
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (user.calls < 2 && std::chrono::steady_clock::now() < give_up) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    timer.stop();
    EXPECT_GE(user.calls, 2);
}

}  // namespace
