#include "common/threading/thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include <pthread.h>
#include <unistd.h>

#include "tests/support/capturing_log.h"
#include "tests/support/run_command.h"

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
        pthread_attr_setstacksize(&huge, std::size_t{1} << 60);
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
        impossible_stacks no_stack;
        ASSERT_TRUE(no_stack.applied());
        t.start(&count_run, &runs);
    }
    EXPECT_FALSE(t.is_running());
    EXPECT_EQ(t.get_tid(), 0u);
    t.join();  // returns at once
    ASSERT_EQ(log.errors().size(), 1u);
    const std::string text = log.errors()[0];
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
    t.join();
    char expected[128];
    std::snprintf(expected, sizeof expected, "thread.join -- WaitForSingleObject() failed. error = %u.",
                  static_cast<unsigned>(EDEADLK));
    EXPECT_EQ(log.errors(), std::vector<std::string>{expected});
}

}  // namespace

void no_work(void*) {}

// The kernel keeps a task entry until the thread has really ended, after its target.
TEST(thread_posix, join_returns_once_the_system_thread_is_gone)
{
    for (int round = 0; round < 50; ++round) {
        thread t;
        t.start(&no_work, nullptr);
        const std::string task = "/proc/self/task/" + std::to_string(t.get_tid());
        t.join();
        ASSERT_NE(access(task.c_str(), F_OK), 0) << "round " << round;
        EXPECT_FALSE(t.is_running());
    }
}

TEST(thread_posix, library_unloads_cleanly_after_its_pools_and_timers_are_destroyed)
{
    const command_result result = run_command(std::string(UNLOAD_CYCLE_HOST) + " " + UNLOAD_CYCLE_CLIENT + " " +
                                              COMMON_LIBRARY_FILE + " 300");
    EXPECT_EQ(result.exit_code, 0) << result.out << result.err;
    EXPECT_EQ(result.out, "unloaded 300\n") << result.err;
}
