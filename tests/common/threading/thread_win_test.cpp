/*
 * Compares the thread class with what Windows itself reports about ids and priority levels. A
 * parked target keeps the thread alive, and the helpers open a handle of their own from the thread
 * id, so the readings do not depend on the object under test. The remaining tests cover setting
 * the calling thread's priority and leaving everything alone once a thread has finished.
 */
#include "common/threading/thread.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>

#include "tests/support/capturing_log.h"
#include "tests/support/wait_until.h"

namespace {

// Ids and priorities as Windows keeps them: thread ids and the levels GetThreadPriority reads back.
struct parked_target {
    test_gate release;
    std::atomic<DWORD> system_tid{0};

    static void run(void* arg)
    {
        parked_target* self = static_cast<parked_target*>(arg);
        // Stored before waiting at the gate, so the id is there for the test once join has
        // returned.
        self->system_tid = GetCurrentThreadId();
        self->release.pass();
    }
};

int priority_of_thread(std::uint32_t tid)
{
    const HANDLE handle = OpenThread(THREAD_QUERY_INFORMATION, FALSE, tid);
    EXPECT_NE(handle, nullptr) << "OpenThread failed, error " << GetLastError();
    // This value is no real priority level, so a failed open cannot match an expected one.
    if (handle == nullptr) return THREAD_PRIORITY_ERROR_RETURN;
    const int level = GetThreadPriority(handle);
    CloseHandle(handle);
    return level;
}

// Changes the level behind the object's back, which gives each table case a known starting point.
void set_priority_of_thread(std::uint32_t tid, int level)
{
    const HANDLE handle = OpenThread(THREAD_SET_INFORMATION, FALSE, tid);
    ASSERT_NE(handle, nullptr) << "OpenThread failed, error " << GetLastError();
    EXPECT_TRUE(SetThreadPriority(handle, level));
    CloseHandle(handle);
}

TEST(thread_win, get_tid_is_the_system_id_of_the_thread)
{
    EXPECT_EQ(thread::current_get_tid(), GetCurrentThreadId());
    parked_target target;
    thread t;
    t.start(&parked_target::run, &target);
    target.release.open();
    t.join();
    EXPECT_NE(t.get_tid(), 0u);
    EXPECT_EQ(t.get_tid(), target.system_tid.load());
}

TEST(thread_win, priorities_map_onto_the_system_levels)
{
    struct case_ {
        const char* name;
        int priority;
        int level;
    };
    // The levels are those of the THREAD_PRIORITY constants, from -2 for lowest to 15 for time
    // critical. The last two cases pass numbers outside the named priorities and expect normal.
    const case_ cases[] = {
        {"lowest", priority_lowest, -2},
        {"below normal", priority_below_normal, -1},
        {"normal", priority_normal, 0},
        {"above normal", priority_above_normal, 1},
        {"highest", priority_highest, 2},
        {"time critical", priority_time_critical, 15},
        {"6 selects normal", 6, 0},
        {"any large value selects normal", 0x7FFFFFFF, 0},
    };
    capturing_log log;
    installed_log install(&log);
    parked_target target;
    thread t;
    t.start(&parked_target::run, &target);
    for (const case_& c : cases) {
        SCOPED_TRACE(c.name);
        // From a level the case does not expect, so that a call that does nothing shows.
        set_priority_of_thread(t.get_tid(), c.level == 1 ? -1 : 1);
        // For normal, the level is first set to 1 and must read back as 0; above normal starts
        // from -1 and must reach 1.
        t.set_thread_priority(static_cast<e_thread_priority>(c.priority));
        EXPECT_EQ(priority_of_thread(t.get_tid()), c.level);
    }
    EXPECT_EQ(log.size(), 0u);
    target.release.open();
    t.join();
}

TEST(thread_win, current_thread_priority_sets_the_calling_thread)
{
    struct probe {
        // No level has this value, so it shows when the probe did not run.
        int level = 99;
        static void run(void* arg)
        {
            thread::set_current_thread_priority(priority_below_normal);
            static_cast<probe*>(arg)->level = GetThreadPriority(GetCurrentThread());
        }
    } result;
    // A separate thread takes the change, so the thread running the tests keeps its own priority.
    thread other;
    other.start(&probe::run, &result);
    other.join();
    EXPECT_EQ(result.level, -1);
}

TEST(thread_win, priority_of_a_finished_thread_does_nothing)
{
    capturing_log log;
    installed_log install(&log);
    thread t;
    t.start([](void*) {}, nullptr);
    t.join();
    // The caller's level is noted first, since a call that fell back to the current thread would
    // lower it.
    const int own = GetThreadPriority(GetCurrentThread());
    t.set_thread_priority(priority_lowest);
    EXPECT_EQ(GetThreadPriority(GetCurrentThread()), own);
    EXPECT_EQ(log.size(), 0u);
}

}  // namespace
