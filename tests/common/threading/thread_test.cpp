#include "common/threading/thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

#include "common/threading/i_runnable.h"
#include "tests/support/capturing_log.h"
#include "tests/support/wait_until.h"

namespace {

struct blocked_target {
    test_gate release;
    test_gate done;
    std::atomic<int> runs{0};
    std::atomic<std::uint32_t> tid{0};

    static void run(void* arg)
    {
        blocked_target* self = static_cast<blocked_target*>(arg);
        self->tid = thread::current_get_tid();
        ++self->runs;
        self->release.pass();
        self->done.open();
    }
};

void count_run(void* arg) { ++*static_cast<std::atomic<int>*>(arg); }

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
    EXPECT_TRUE(t.is_running());
    target.release.open();
    t.join();
    EXPECT_FALSE(t.is_running());
    t.join();  // a second join on a finished thread returns at once
}

TEST(thread, get_tid_is_the_kernel_id_of_the_thread)
{
    // The kernel gives the main thread the process id.
    EXPECT_EQ(thread::current_get_tid(), static_cast<std::uint32_t>(getpid()));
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
        target.deleted.pass();
    }
}

TEST(thread, destroying_the_object_leaves_the_thread_running)
{
    blocked_target target;
    thread* t = new thread;
    t->start(&blocked_target::run, &target);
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
    EXPECT_LT(slept, std::chrono::seconds(10));
    thread::sleep(0);
    thread::yield();
}

// Reads a thread's nice value; -1 is a valid value, so errno tells a failure.
int nice_of_thread(std::uint32_t tid)
{
    errno = 0;
    const int value = getpriority(PRIO_PROCESS, tid);
    EXPECT_EQ(errno, 0);
    return value;
}

const char* const PRIORITY_REFUSED = "thread.set_thread_priority -- SetThreadPriority() failed. error = %u.";

// Either the priority took, or the process may not raise it and said so with errno.
void expect_priority_or_refusal(thread& t, e_thread_priority priority, int expected_nice)
{
    capturing_log log;
    installed_log install(&log);
    const int before = nice_of_thread(t.get_tid());
    t.set_thread_priority(priority);
    const int after = nice_of_thread(t.get_tid());
    if (log.size() == 0) {
        EXPECT_EQ(after, expected_nice);
        return;
    }
    EXPECT_EQ(after, before) << "a refused change leaves the priority";
    ASSERT_EQ(log.errors().size(), 1u);
    const std::string text = log.errors()[0];
    char expected_eacces[128], expected_eperm[128];
    std::snprintf(expected_eacces, sizeof expected_eacces, PRIORITY_REFUSED, static_cast<unsigned>(EACCES));
    std::snprintf(expected_eperm, sizeof expected_eperm, PRIORITY_REFUSED, static_cast<unsigned>(EPERM));
    EXPECT_TRUE(text == expected_eacces || text == expected_eperm) << text;
}

TEST(thread, priorities_map_onto_nice_values_strongest_last)
{
    struct case_ {
        const char* name;
        int priority;
        int nice;
    };
    // Lowest first, so that an unprivileged run can always lower the thread.
    const case_ cases[] = {
        {"lowest", priority_lowest, 10},
        {"below normal", priority_below_normal, 5},
        {"normal", priority_normal, 0},
        {"above normal", priority_above_normal, -5},
        {"highest", priority_highest, -10},
        {"time critical", priority_time_critical, -20},
        {"6 selects normal", 6, 0},
        {"any large value selects normal", 0x7FFFFFFF, 0},
    };
    blocked_target target;
    thread t;
    t.start(&blocked_target::run, &target);
    for (const case_& c : cases) {
        SCOPED_TRACE(c.name);
        expect_priority_or_refusal(t, static_cast<e_thread_priority>(c.priority), c.nice);
    }
    target.release.open();
    t.join();
}

TEST(thread, lowering_the_priority_always_takes)
{
    blocked_target target;
    thread t;
    t.start(&blocked_target::run, &target);
    capturing_log log;
    installed_log install(&log);
    t.set_thread_priority(priority_lowest);
    EXPECT_EQ(nice_of_thread(t.get_tid()), 10);
    EXPECT_EQ(log.size(), 0u);
    target.release.open();
    t.join();
}

TEST(thread, priority_of_a_finished_thread_does_nothing)
{
    capturing_log log;
    installed_log install(&log);
    std::atomic<int> runs{0};
    thread t;
    t.start(&count_run, &runs);
    t.join();
    const std::uint32_t self_nice = static_cast<std::uint32_t>(nice_of_thread(thread::current_get_tid()));
    t.set_thread_priority(priority_lowest);
    EXPECT_EQ(log.size(), 0u);
    EXPECT_EQ(static_cast<std::uint32_t>(nice_of_thread(thread::current_get_tid())), self_nice);
    EXPECT_EQ(runs, 1);
}

TEST(thread, current_thread_priority_sets_the_calling_thread)
{
    capturing_log log;
    installed_log install(&log);
    struct probe {
        int nice = 99;
        static void run(void* arg)
        {
            thread::set_current_thread_priority(priority_lowest);
            static_cast<probe*>(arg)->nice = nice_of_thread(thread::current_get_tid());
        }
    } result;
    thread other;
    other.start(&probe::run, &result);
    other.join();
    EXPECT_EQ(result.nice, 10);
    EXPECT_EQ(log.size(), 0u);
}

}  // namespace
