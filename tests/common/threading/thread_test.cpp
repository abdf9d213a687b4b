/*
 * Checks the parts of the thread class that hold on any platform: starting with a function or a
 * runnable, ignoring a start while one is running, joining, reusing a finished object, and
 * deleting the object during the run. A blocked target keeps a thread alive until the test opens
 * its release gate, so the running state can be observed without relying on timing. Results are
 * read after join or after passing a gate the target opens.
 */
#include "common/threading/thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "common/threading/i_runnable.h"
#include "tests/support/blocked_target.h"
#include "tests/support/capturing_log.h"
#include "tests/support/wait_until.h"

namespace {

void count_run(void* arg) { ++*static_cast<std::atomic<int>*>(arg); }

// Both kinds of start write into the same vector, so it shows which ran and in what order. It has
// no lock; the test joins the first thread before starting the second.
class recording_runnable : public i_runnable {
public:
    void thread_run() override { order.push_back("runnable"); }
    std::vector<std::string> order;
};

void record_function(void* arg) { static_cast<recording_runnable*>(arg)->order.push_back("function"); }

TEST(thread, never_started_reads_idle_and_join_returns_at_once)
{
    capturing_log log;
    installed_log install(&log);
    thread t;
    t.join();
    EXPECT_FALSE(t.is_running());
    EXPECT_EQ(t.get_tid(), 0u);
    // There is no thread to change yet, so the call must be ignored and leave the log empty.
    t.set_thread_priority(priority_highest);
    EXPECT_EQ(log.size(), 0u);
}

TEST(thread, start_while_running_runs_nothing)
{
    blocked_target first;
    std::atomic<int> second_runs{0};
    thread t;
    t.start(&blocked_target::run, &first);
    const std::uint32_t tid = t.get_tid();
    t.start(&count_run, &second_runs);
    // Covers the other overload of start, which has to be turned away in the same way.
    recording_runnable ignored;
    t.start(&ignored);
    EXPECT_EQ(t.get_tid(), tid) << "the ignored starts must not touch the running thread's record";
    first.release.open();
    t.join();
    EXPECT_EQ(first.runs, 1);
    EXPECT_EQ(second_runs, 0);
    EXPECT_TRUE(ignored.order.empty());
}

TEST(thread, finished_object_runs_a_runnable_then_a_function)
{
    recording_runnable target;
    thread t;
    t.start(&target);
    t.join();
    t.start(&record_function, &target);
    t.join();
    EXPECT_EQ(target.order, (std::vector<std::string>{"runnable", "function"}));
}

TEST(thread, is_running_from_start_until_the_target_returns)
{
    blocked_target target;
    thread t;
    t.start(&blocked_target::run, &target);
    // The target is held at its gate, so it cannot have finished before this check.
    EXPECT_TRUE(t.is_running());
    target.release.open();
    t.join();
    EXPECT_FALSE(t.is_running());
    t.join();  // a second join on a finished thread returns at once
}

TEST(thread, get_tid_is_the_id_the_thread_sees_as_its_own)
{
    blocked_target target;
    thread t;
    t.start(&blocked_target::run, &target);
    target.release.open();
    t.join();
    EXPECT_NE(t.get_tid(), 0u);
    EXPECT_EQ(t.get_tid(), target.tid.load());
    EXPECT_NE(t.get_tid(), thread::current_get_tid());
}

struct self_deleting {
    thread* own = nullptr;
    test_gate deleted;
    static void run(void* arg)
    {
        self_deleting* self = static_cast<self_deleting*>(arg);
        delete self->own;
        self->deleted.open();
    }
};

TEST(thread, target_may_delete_its_own_thread)
{
    // At once, while start may still be on its way out: AddressSanitizer reports any
    // touch of the object after the target deleted it.
    for (int i = 0; i < 50; ++i) {
        self_deleting target;
        target.own = new thread;
        target.own->start(&self_deleting::run, &target);
        // The object is gone, so there is nothing left to join. Waiting here also keeps target
        // alive until the thread has reached its gate.
        target.deleted.pass();
    }
}

TEST(thread, destroying_the_object_leaves_the_thread_running)
{
    blocked_target target;
    thread* t = new thread;
    t->start(&blocked_target::run, &target);
    // Deleted while the target is still held at the gate, so the thread must carry on without its
    // object.
    delete t;
    target.release.open();
    target.done.pass();  // the thread ran on; the leak checker sees what it left
    EXPECT_EQ(target.runs, 1);
}

TEST(thread, sleep_waits_at_least_the_time_and_zero_yields)
{
    const auto begin = std::chrono::steady_clock::now();
    thread::sleep(30);
    const auto slept = std::chrono::steady_clock::now() - begin;
    EXPECT_GE(slept, std::chrono::milliseconds(30));
    // The wide upper bound leaves room for a loaded machine but still catches a wrong unit: 30
    // seconds instead of 30 ms would fail.
    EXPECT_LT(slept, std::chrono::seconds(10));
    thread::sleep(0);
    thread::yield();
}

}  // namespace
