/*
 * Checks the thread class on Linux against what the kernel and the pthread library report. It
 * covers failed creation, a thread joining itself, joining up to the real end of the system
 * thread, kernel thread ids, nice values, unloading the library and forking. Error texts keep the
 * Windows function names but carry errno-style codes, so the expected strings are built from the
 * constants. Tests about priorities or ids park a thread at a gate while its id has to stay valid,
 * and read the kernel's view separately from the object under test.
 */
#include "common/threading/thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include <pthread.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/blocked_target.h"
#include "tests/support/capturing_log.h"
#include "tests/support/run_command.h"
#include "tests/support/wait_until.h"

namespace {

void count_run(void* arg) { ++*static_cast<std::atomic<int>*>(arg); }

// Makes every new thread ask for a stack larger than any address space, so creation fails, and puts
// the default back afterwards.
class impossible_stacks {
public:
    impossible_stacks()
    {
        pthread_getattr_default_np(&saved_);
        pthread_attr_t huge;
        pthread_attr_init(&huge);
        // The shift gives 2^60 bytes. Only the process-wide default is changed, so the code under
        // test meets a genuine creation failure without any hook of its own.
        pthread_attr_setstacksize(&huge, std::size_t{1} << 60);
        // Remembered so that a test can stop when the library refuses the setting; otherwise
        // creation would succeed and the failure checks would mislead.
        applied_ = pthread_setattr_default_np(&huge) == 0;
        pthread_attr_destroy(&huge);
    }
    ~impossible_stacks()
    {
        pthread_setattr_default_np(&saved_);
        pthread_attr_destroy(&saved_);
    }
    bool applied() const { return applied_; }

private:
    pthread_attr_t saved_;
    bool applied_ = false;
};

std::string creation_failed(int error)
{
    char text[128];
    std::snprintf(text, sizeof text, "thread.create_thread -- CreateThread() failed. error = %u.",
                  static_cast<unsigned>(error));
    return text;
}

TEST(thread_posix, failed_creation_reports_and_leaves_the_object_idle)
{
    capturing_log log;
    installed_log install(&log);
    std::atomic<int> runs{0};
    thread t;
    {
        // The inner block ends before the second start, so the default stack size is back when the
        // object is used again.
        impossible_stacks no_stack;
        ASSERT_TRUE(no_stack.applied());
        t.start(&count_run, &runs);
    }
    EXPECT_FALSE(t.is_running());
    EXPECT_EQ(t.get_tid(), 0u);
    t.join();  // returns at once
    ASSERT_EQ(log.errors().size(), 1u);
    const std::string text = log.errors()[0];
    // Which of the two codes comes back depends on where the creation gives up, so either is
    // accepted.
    EXPECT_TRUE(text == creation_failed(EAGAIN) || text == creation_failed(ENOMEM)) << text;

    log.clear();
    t.start(&count_run, &runs);  // the object is usable once threads can be made again
    t.join();
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(log.size(), 0u);
}

void join_self(void* arg) { static_cast<thread*>(arg)->join(); }

TEST(thread_posix, join_from_its_own_thread_reports_instead_of_hanging)
{
    capturing_log log;
    installed_log install(&log);
    thread t;
    t.start(&join_self, &t);
    // This join comes from outside and waits for the thread, so the message of its self-join is in
    // the log before the comparison. Exactly one entry is expected, which means this join must not
    // report anything itself.
    t.join();
    char expected[128];
    std::snprintf(expected, sizeof expected, "thread.join -- WaitForSingleObject() failed. error = %u.",
                  static_cast<unsigned>(EDEADLK));
    EXPECT_EQ(log.errors(), std::vector<std::string>{expected});
}


// Thread-local destructors run as the system thread ends, after the target has returned;
// a join that waited only for the target would find the flag still clear.
std::atomic<bool> thread_exit_finished{false};

struct slow_thread_exit {
    ~slow_thread_exit()
    {
        // Holds the system thread open for 50 ms after the target has returned, so a join that
        // comes back too early is caught reliably.
        usleep(50 * 1000);
        thread_exit_finished = true;
    }
};

void touch_thread_local(void*)
{
    // A thread_local in a function is set up when control reaches it, so passing here is what
    // registers the destructor for this thread.
    static thread_local slow_thread_exit at_exit;
    (void)&at_exit;
}

TEST(thread_posix, join_returns_once_the_system_thread_has_ended)
{
    for (int round = 0; round < 3; ++round) {
        thread_exit_finished = false;
        thread t;
        t.start(&touch_thread_local, nullptr);
        t.join();
        EXPECT_TRUE(thread_exit_finished) << "round " << round;
        EXPECT_FALSE(t.is_running());
    }
}

// Runs the load and unload cycles in a separate process, so a crash after unloading shows up as an
// exit code and not as the end of the test run. The sanitizer option is appended to the existing
// ones, which keeps the caller's other settings.
TEST(thread_posix, library_unloads_cleanly_after_its_pools_and_timers_are_destroyed)
{
    // The process-wide tick counter is never deleted, so each load leaves it behind on purpose.
    const command_result result = run_command("ASAN_OPTIONS=\"$ASAN_OPTIONS:detect_leaks=0\" " +
                                              std::string(UNLOAD_CYCLE_HOST) + " " + UNLOAD_CYCLE_CLIENT + " " +
                                              COMMON_LIBRARY_FILE + " 600");
    EXPECT_EQ(result.exit_code, 0) << result.out << result.err;
    EXPECT_EQ(result.out, "unloaded 600\n") << result.err;
}

TEST(thread_posix, get_tid_is_the_kernel_id_of_the_thread)
{
    // The kernel gives the main thread the process id.
    EXPECT_EQ(thread::current_get_tid(), static_cast<std::uint32_t>(getpid()));
    blocked_target target;
    thread t;
    t.start(&blocked_target::run, &target);
    target.release.open();
    t.join();
    EXPECT_NE(t.get_tid(), 0u);
    // Both ids are read after join: the target has stored its own by then, and the object keeps
    // its id after the thread has ended.
    EXPECT_EQ(t.get_tid(), target.tid.load());
    EXPECT_NE(t.get_tid(), thread::current_get_tid());
}

// Reads a thread's nice value; -1 is a valid value, so errno tells a failure.
int nice_of_thread(std::uint32_t tid)
{
    errno = 0;
    // Linux keeps the nice value per thread, so PRIO_PROCESS with a kernel thread id reads that
    // one thread.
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
    // Read first, because a refused change is judged by the value staying where it was.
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

TEST(thread_posix, priorities_map_onto_nice_values_strongest_last)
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
    // Where the process may not raise priorities at all, the first case leaves the thread at 10.
    // The later cases all ask for less, from 5 down to -20 and back to 0, and so end in the
    // refusal branch with 10 unchanged.
    for (const case_& c : cases) {
        SCOPED_TRACE(c.name);
        expect_priority_or_refusal(t, static_cast<e_thread_priority>(c.priority), c.nice);
    }
    target.release.open();
    t.join();
}

TEST(thread_posix, lowering_the_priority_always_takes)
{
    blocked_target target;
    thread t;
    t.start(&blocked_target::run, &target);
    capturing_log log;
    installed_log install(&log);
    // No refusal is accepted here, unlike in the table test, because raising a nice value needs no
    // privilege.
    t.set_thread_priority(priority_lowest);
    EXPECT_EQ(nice_of_thread(t.get_tid()), 10);
    EXPECT_EQ(log.size(), 0u);
    target.release.open();
    t.join();
}

TEST(thread_posix, priority_of_a_finished_thread_does_nothing)
{
    capturing_log log;
    installed_log install(&log);
    std::atomic<int> runs{0};
    thread t;
    t.start(&count_run, &runs);
    t.join();
    const std::uint32_t self_nice = static_cast<std::uint32_t>(nice_of_thread(thread::current_get_tid()));
    // The id is still stored after join but no longer names a live thread. To setpriority an id of
    // 0 means the caller, so the caller's own value is compared as well.
    t.set_thread_priority(priority_lowest);
    EXPECT_EQ(log.size(), 0u);
    EXPECT_EQ(static_cast<std::uint32_t>(nice_of_thread(thread::current_get_tid())), self_nice);
    EXPECT_EQ(runs, 1);
}

TEST(thread_posix, current_thread_priority_sets_the_calling_thread)
{
    capturing_log log;
    installed_log install(&log);
    struct probe {
        // Outside the range of nice values, -20 to 19, so a probe that never ran cannot pass for a
        // result.
        int nice = 99;
        static void run(void* arg)
        {
            thread::set_current_thread_priority(priority_lowest);
            static_cast<probe*>(arg)->nice = nice_of_thread(thread::current_get_tid());
        }
    } result;
    // Uses a thread of its own because an unprivileged process could not raise the test's thread
    // again after lowering it.
    thread other;
    other.start(&probe::run, &result);
    other.join();
    EXPECT_EQ(result.nice, 10);
    EXPECT_EQ(log.size(), 0u);
}

}  // namespace

TEST(thread_posix, a_forked_child_reports_its_own_thread_id)
{
    const std::uint32_t parent = thread::current_get_tid();  // the parent's id is kept from here on
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    // After fork the child has one thread, whose kernel id equals the child's process id. An id
    // cached in the parent and not renewed would differ. _exit leaves at once, without running the
    // test framework's exit handlers a second time.
    if (child == 0) _exit(thread::current_get_tid() == static_cast<std::uint32_t>(getpid()) ? 0 : 1);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child still gave its parent's id " << parent;
}
