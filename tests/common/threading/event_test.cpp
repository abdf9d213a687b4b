/*
 * Tests the event class with real threads: manual-reset events stay set until reset, automatic
 * ones let one wait through for each signal, and timed waits report whether the signal came. The
 * fixture keeps a log installed and fails a test if anything was written to it. A second group of
 * tests forces creation to fail and expects the opposite, a message for each use, with no wait
 * left hanging. The error numbers there come from helper functions, so the texts are not tied to
 * one platform.
 */
#include "common/threading/event.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/capturing_log.h"
#include "tests/support/event_creation_failure.h"
#include "tests/support/wait_until.h"

namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

// Every case runs with a log installed: none of these paths may report anything.
class event_test : public ::testing::Test {
protected:
    // Runs before the fixture's members are destroyed, so the log can still be read here.
    void TearDown() override { EXPECT_EQ(log.size(), 0u); }

    capturing_log log;
    // Declared after log and so destroyed before it: the log outlives the object that was given
    // its address.
    installed_log install{&log};
};

TEST_F(event_test, manual_reset_stays_set_until_reset)
{
    event e(false);
    EXPECT_FALSE(e.wait(0));
    e.set();
    e.set();  // setting a set event changes nothing
    for (int i = 0; i < 3; ++i) {
        // A successful wait does not use up a manual-reset event, so all the waits in these rounds
        // pass on one signal.
        e.wait();
        EXPECT_TRUE(e.wait(0));
        EXPECT_TRUE(e.wait(10));
        EXPECT_TRUE(e.wait(event::INFINITE_WAIT));
    }
    e.reset();
    e.reset();  // resetting a clear event changes nothing
    EXPECT_FALSE(e.wait(0));
}

TEST_F(event_test, manual_reset_set_releases_every_waiter)
{
    event e(false);
    std::atomic<int> released{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 3; ++i)
        waiters.emplace_back([&] {
            e.wait();
            ++released;
        });
    // The threads need not be waiting yet: the event stays set, so a late one passes at once. If
    // the signal released just one waiter, a join below would hang.
    e.set();
    for (std::thread& w : waiters) w.join();
    EXPECT_EQ(released, 3);
}

TEST_F(event_test, automatic_reset_wakes_exactly_one_of_two_waiters)
{
    event e(true);
    std::atomic<int> woken{0};
    std::atomic<int> timed_out{0};
    // The result of the wait picks the counter to raise, so the two counters add up to 2 once both
    // threads have ended.
    auto waiter = [&] { (e.wait(300) ? woken : timed_out)++; };
    std::thread a(waiter), b(waiter);
    // If this runs before either thread waits, the signal is kept for the first to arrive, and the
    // other still times out after 300 ms.
    e.set();
    a.join();
    b.join();
    EXPECT_EQ(woken, 1);
    EXPECT_EQ(timed_out, 1);
    EXPECT_FALSE(e.wait(0)) << "the woken waiter took the signal with it";
}

TEST_F(event_test, automatic_reset_set_before_the_wait_lets_the_next_wait_pass_once)
{
    event e(true);
    e.set();
    // This wait takes the signal with it, so the next one finds the event clear. The untimed wait
    // further down uses up its signal in the same way.
    EXPECT_TRUE(e.wait(0));
    EXPECT_FALSE(e.wait(0));
    e.set();
    e.wait();
    EXPECT_FALSE(e.wait(0));
}

TEST_F(event_test, timed_wait_times_out_within_bounds)
{
    event e(false);
    const auto begin = steady_clock::now();
    EXPECT_FALSE(e.wait(100));
    const auto waited = steady_clock::now() - begin;
    // The lower bound gives one millisecond of slack on the 100 asked for, and the upper one
    // leaves ample room for a busy machine.
    EXPECT_GE(waited, milliseconds(99));
    EXPECT_LT(waited, milliseconds(10000));
}

// A poll never waits for the event: it is set once the polls are over, or after a minute
// should a poll wait, and that poll would see it set. How fast a poll is, the threading
// benchmark measures.
TEST_F(event_test, zero_polls_without_waiting)
{
    event e(false);
    std::atomic<bool> polled{false};
    std::thread setter([&] {
        wait_until([&] { return polled.load(); }, milliseconds(60000));
        e.set();
    });
    int saw_set = 0;
    for (int i = 0; i < 1000; ++i) saw_set += e.wait(0) ? 1 : 0;
    // Has to follow the last poll, or the event could be set while polls still run, and has to
    // precede the join, which would otherwise last the full minute.
    polled = true;
    setter.join();
    EXPECT_EQ(saw_set, 0) << "a poll waited for the event to be set";
    EXPECT_TRUE(e.wait(0)) << "a poll misses a set event";
}

TEST_F(event_test, waits_end_when_another_thread_sets)
{
    struct case_ {
        const char* name;
        bool auto_reset;
        bool timed;
        // Read only when timed is true; the 0 in the untimed rows is a filler and does not ask for
        // a poll.
        std::uint32_t timeout;
    };
    const case_ cases[] = {
        {"manual untimed", false, false, 0},
        {"manual without limit", false, true, event::INFINITE_WAIT},
        {"manual long", false, true, 60000},
        {"automatic untimed", true, false, 0},
        {"automatic without limit", true, true, event::INFINITE_WAIT},
    };
    for (const case_& c : cases) {
        SCOPED_TRACE(c.name);
        event e(c.auto_reset);
        std::atomic<bool> result{false};
        std::thread waiter([&] {
            if (c.timed) {
                // True means that the signal ended the wait, so a run into the 60000 ms limit
                // would fail the check after the join.
                result = e.wait(c.timeout);
            } else {
                e.wait();
                result = true;
            }
        });
        // Gives the waiter time to block, so that set has to wake it. The outcome does not hang on
        // this: a waiter that comes later finds the event set and passes.
        std::this_thread::sleep_for(milliseconds(20));
        e.set();
        waiter.join();
        EXPECT_TRUE(result);
    }
}

// Failed creation, made to happen through the system call the platform creates with.
// Creates an event while creation fails with the given error.
event* make_broken_event(int error)
{
    fail_event_creation(error);
    event* e = new event(false);
    // The failure ends before the event is handed back, so it covers this one construction, and
    // the caller's other events are created normally.
    fail_event_creation(0);
    return e;
}

TEST(event_failure, failed_creation_reports_at_every_use_and_still_returns)
{
    capturing_log log;
    installed_log install(&log);
    event* e = make_broken_event(creation_error());
    e->set();
    e->reset();
    e->wait();  // returns at once
    EXPECT_FALSE(e->wait(0));
    EXPECT_FALSE(e->wait(100));
    EXPECT_FALSE(e->wait(event::INFINITE_WAIT));
    delete e;
    // Two different numbers are expected: the constructor reports the error that creation was made
    // to fail with, and each later call reports the one for using a broken event.
    const std::string broken = std::to_string(broken_event_error());
    // The untimed wait reports in the same words as the timed ones, so the four waits give four
    // equal entries between the reset and the destructor messages.
    const std::string wait_failed =
        "event.wait -- WaitForSingleObject() failed. returned value = 4294967295. error = " + broken + ".";
    EXPECT_EQ(log.errors(), (std::vector<std::string>{
                                "event.event -- CreateEvent() failed. error = " + std::to_string(creation_error()) + ".",
                                "event.set -- SetEvent() failed. error = " + broken + ".",
                                "event.reset -- ResetEvent() failed. error = " + broken + ".",
                                wait_failed,
                                wait_failed,
                                wait_failed,
                                wait_failed,
                                "event.~event -- CloseHandle() failed. error = " + broken + ".",
                            }));
}

TEST(event_failure, failed_creation_is_silent_without_a_log)
{
    struct case_ {
        const char* name;
        i_log* installed;
        std::uint32_t flags;
    };
    capturing_log log;
    // A log that is installed can still be silenced by its flags: 5 is 7 without the bit worth 2,
    // and 6 is 7 without the bit worth 1.
    const case_ cases[] = {
        {"no log", nullptr, 7},
        {"general messages off", &log, 5},
        {"logging off", &log, 6},
    };
    for (const case_& c : cases) {
        SCOPED_TRACE(c.name);
        installed_log install(c.installed, c.flags);
        event* e = make_broken_event(creation_error());
        e->set();
        e->wait();
        EXPECT_FALSE(e->wait(0));
        // Must stay inside the loop body, where the row's setting still holds for the destructor.
        delete e;
    }
    EXPECT_EQ(log.size(), 0u);
}

TEST(event_failure, events_made_after_a_failure_work)
{
    capturing_log log;
    installed_log install(&log);
    delete make_broken_event(creation_error());
    // The broken event has logged its construction and its deletion by now; without this the final
    // count could not be 0.
    log.clear();
    event e(false);
    e.set();
    EXPECT_TRUE(e.wait(0));
    EXPECT_EQ(log.size(), 0u);
}

}  // namespace
