/*
 * Exercises the thread pool from outside: how many workers it makes, in which order it hands out
 * tasks and reuses workers, which calls it drops, and how it shuts down and retires idle workers.
 * Tasks are plain functions with a void pointer, so the helper structs carry their state and a
 * static run. Blocking tasks hold workers at a gate, which lets a test fix the pool's state before
 * it looks. Counts that change on other threads are polled with wait_until. The two retirement
 * tests wait in real time and take over half a minute each.
 */
#include "common/threading/thread_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <vector>

#include "common/threading/thread.h"
#include "tests/support/wait_until.h"

namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

// Tasks that count their start, then wait for the gate, then count their end.
struct blocking_work {
    test_gate gate;
    std::atomic<int> started{0};
    std::atomic<int> finished{0};
    std::atomic<std::uint32_t> tid{0};  // of the thread that ran the last one

    static void run(void* self)
    {
        auto* work = static_cast<blocking_work*>(self);
        // Stored before started is raised, so a test that has seen the start may read the id.
        work->tid.store(thread::current_get_tid());
        work->started.fetch_add(1);
        work->gate.pass();
        work->finished.fetch_add(1);
    }
};

void count_call(void* counter) { static_cast<std::atomic<int>*>(counter)->fetch_add(1); }

// Records which task ran, in order, and on which thread.
struct order_log {
    std::mutex lock;
    std::vector<int> ids;
    std::vector<std::uint32_t> tids;
};

// The pool passes a single pointer, so the log and the id travel together in one object, which has
// to stay alive and in place until the task has run.
struct order_task {
    order_log* log;
    int id;
    static void run(void* self)
    {
        auto* task = static_cast<order_task*>(self);
        std::lock_guard<std::mutex> guard(task->log->lock);
        // Both vectors grow under one lock, so the same index in ids and tids describes the same
        // task.
        task->log->ids.push_back(task->id);
        task->log->tids.push_back(thread::current_get_tid());
    }
};

// Takes the lock because workers may still be appending while a test polls the size.
std::size_t logged(order_log& log)
{
    std::lock_guard<std::mutex> guard(log.lock);
    return log.ids.size();
}

// Runs one marker task and waits for it, which also proves the pool is working.
void run_marker(thread_pool& pool)
{
    std::atomic<int> marker{0};
    pool.call(&count_call, &marker);
    ASSERT_TRUE(wait_until([&] { return marker.load() == 1; }, seconds(10)));
}

TEST(thread_pool, init_makes_min_threads_idle_workers)
{
    struct case_ {
        const char* name;
        std::uint32_t min;
        std::uint32_t max;
        std::uint32_t expected;
    };
    const case_ cases[] = {
        {"defaults", 5, 10, 5},
        {"fewer when max is smaller", 5, 3, 3},
        {"smaller min", 2, 10, 2},
    };
    for (const case_& c : cases) {
        SCOPED_TRACE(c.name);
        thread_pool pool;
        pool.set_min(c.min);
        pool.set_max(c.max);
        ASSERT_TRUE(pool.init());
        EXPECT_TRUE(pool.is_initialised());
        // Polled, so the check does not depend on the workers being idle by the time init returns.
        EXPECT_TRUE(wait_until([&] { return pool.get_idle_count() == c.expected; }, seconds(10)));
        EXPECT_EQ(pool.get_thread_count(), c.expected);
        pool.destroy();
        EXPECT_FALSE(pool.is_initialised());
        EXPECT_EQ(pool.get_thread_count(), 0u);
    }
}

TEST(thread_pool, defaults_are_five_and_ten)
{
    thread_pool pool;
    EXPECT_EQ(pool.get_min(), 5u);
    EXPECT_EQ(pool.get_max(), 10u);
    EXPECT_FALSE(pool.is_initialised());
}

TEST(thread_pool, blocking_tasks_bring_a_batch_whenever_no_worker_is_idle)
{
    // Busy workers do not count against max_threads: batches keep coming.
    struct case_ {
        const char* name;
        int tasks;
        std::uint32_t workers;
    };
    // The pool starts with 5 workers and grows by 5. Task 6 finds all of them blocked and brings
    // the second batch, hence 10; thirty blocked tasks need six batches, hence 30.
    const case_ cases[] = {
        {"the sixth brings a second batch", 6, 10},
        {"thirty all run at once", 30, 30},
    };
    for (const case_& c : cases) {
        SCOPED_TRACE(c.name);
        thread_pool pool;
        pool.init();
        ASSERT_TRUE(wait_until([&] { return pool.get_thread_count() == 5; }, seconds(10)));
        blocking_work work;
        for (int i = 0; i < c.tasks; ++i) pool.call(&blocking_work::run, &work);
        EXPECT_TRUE(wait_until([&] { return work.started.load() == c.tasks; }, seconds(30)));
        EXPECT_EQ(pool.get_thread_count(), c.workers);
        // Opened before destroy, because destroy waits for running tasks and these cannot end
        // while the gate is shut.
        work.gate.open();
        pool.destroy();
        EXPECT_EQ(work.finished.load(), c.tasks);
    }
}

TEST(thread_pool, burst_of_short_tasks_reuses_finished_workers)
{
    // Workers that finished during a hand-out are idle again; without taking them back
    // each pass would make a new thread for nearly every queued task.
    thread_pool pool;
    pool.init();
    ASSERT_TRUE(wait_until([&] { return pool.get_idle_count() == 5; }, seconds(10)));
    std::atomic<int> done{0};
    const int tasks = 3000;
    for (int i = 0; i < tasks; ++i) pool.call(&count_call, &done);
    ASSERT_TRUE(wait_until([&] { return done.load() == tasks; }, seconds(30)));
    // How often a worker is reused depends on timing, so the bound is loose: fewer than 1500
    // threads for 3000 tasks, where one thread for nearly every task would break it.
    EXPECT_LT(pool.get_thread_count(), static_cast<std::uint32_t>(tasks / 2));
    pool.destroy();
}

TEST(thread_pool, hands_tasks_out_first_in_first_out)
{
    // One worker and no more: the queue's order is the order the tasks run in.
    thread_pool pool;
    pool.set_min(1);
    pool.set_max(1);
    pool.init();
    ASSERT_TRUE(wait_until([&] { return pool.get_thread_count() == 1; }, seconds(10)));
    // Busy workers do not count against the maximum, so a limit of 1 would still admit a second
    // worker while the first is blocked. Lowering it to 0 once the worker exists keeps that one
    // and adds none.
    pool.set_max(0);
    // Occupies the only worker, so that all twenty tasks are queued before the first of them can
    // run.
    blocking_work first;
    pool.call(&blocking_work::run, &first);
    ASSERT_TRUE(wait_until([&] { return first.started.load() == 1; }, seconds(10)));

    order_log log;
    std::vector<order_task> tasks;
    for (int i = 0; i < 20; ++i) tasks.push_back(order_task{&log, i});
    // Pointers are handed out only once the vector is complete; a push_back that reallocated would
    // leave queued pointers dangling.
    for (order_task& task : tasks) pool.call(&order_task::run, &task);
    first.gate.open();
    ASSERT_TRUE(wait_until([&] { return logged(log) == tasks.size(); }, seconds(10)));
    std::vector<int> expected;
    for (int i = 0; i < 20; ++i) expected.push_back(i);
    // Read without the lock: all twenty tasks have appended by now, and no other task uses this
    // log.
    EXPECT_EQ(log.ids, expected);
    EXPECT_EQ(pool.get_thread_count(), 1u);
    pool.destroy();
}

TEST(thread_pool, uses_idle_workers_in_the_order_they_became_idle)
{
    thread_pool pool;
    pool.set_min(2);
    pool.set_max(2);
    pool.init();
    ASSERT_TRUE(wait_until([&] { return pool.get_idle_count() == 2; }, seconds(10)));
    // As in the order test, this stops further workers, so the next task must go to one of these
    // two.
    pool.set_max(0);

    blocking_work a;
    blocking_work b;
    pool.call(&blocking_work::run, &a);
    pool.call(&blocking_work::run, &b);
    ASSERT_TRUE(wait_until([&] { return a.started.load() == 1 && b.started.load() == 1; }, seconds(10)));
    ASSERT_EQ(pool.get_idle_count(), 0u);
    // Both tasks are blocked at once, so they occupy different workers; the final check relies on
    // being able to tell the two apart.
    ASSERT_NE(a.tid.load(), b.tid.load());

    // The second worker becomes idle first, then the first.
    b.gate.open();
    // Waiting for the count to reach 1 before the other gate opens is what fixes the order. With
    // both gates opened together, either worker could become idle first.
    ASSERT_TRUE(wait_until([&] { return pool.get_idle_count() == 1; }, seconds(10)));
    a.gate.open();
    ASSERT_TRUE(wait_until([&] { return pool.get_idle_count() == 2; }, seconds(10)));

    order_log log;
    order_task next{&log, 1};
    pool.call(&order_task::run, &next);
    ASSERT_TRUE(wait_until([&] { return logged(log) == 1; }, seconds(10)));
    // The id is appended after the task number but under the same lock, so once logged has seen
    // the entry, tids[0] exists.
    EXPECT_EQ(log.tids[0], b.tid.load()) << "the worker idle longest gets the next task";
    pool.destroy();
}

TEST(thread_pool, drops_calls_it_cannot_run)
{
    std::atomic<int> dropped{0};
    thread_pool pool;
    pool.call(&count_call, &dropped);  // before init
    pool.init();
    pool.call(nullptr, &dropped);
    // The marker shows that the workers survived the null function and gives a call kept by
    // mistake a chance to reach the counter.
    run_marker(pool);
    pool.destroy();
    pool.call(&count_call, &dropped);  // after destroy
    pool.init();
    // A second run on the same pool would also bring out a call that was stored after destroy
    // instead of dropped.
    run_marker(pool);
    pool.destroy();
    EXPECT_EQ(dropped.load(), 0);
}

TEST(thread_pool, second_init_changes_nothing)
{
    thread_pool pool;
    ASSERT_TRUE(pool.init());
    ASSERT_TRUE(wait_until([&] { return pool.get_idle_count() == 5; }, seconds(10)));
    EXPECT_TRUE(pool.init());
    run_marker(pool);
    // A second init that made its workers again would show 10 here.
    EXPECT_EQ(pool.get_thread_count(), 5u);
    pool.destroy();
    EXPECT_FALSE(pool.is_initialised());
}

TEST(thread_pool, runs_again_after_destroy_with_the_settings_kept)
{
    thread_pool pool;
    pool.set_min(3);
    pool.init();
    pool.destroy();
    EXPECT_EQ(pool.get_min(), 3u);
    pool.init();
    EXPECT_TRUE(wait_until([&] { return pool.get_idle_count() == 3; }, seconds(10)));
    run_marker(pool);
    pool.destroy();
}

TEST(thread_pool, destroy_waits_for_tasks_still_running)
{
    // A worker that outlived destroy would touch the freed pool when its task ends.
    thread_pool pool;
    pool.init();
    blocking_work work;
    for (int i = 0; i < 8; ++i) pool.call(&blocking_work::run, &work);
    ASSERT_TRUE(wait_until([&] { return work.started.load() == 8; }, seconds(10)));
    // destroy blocks the test's thread, so another thread has to open the gate. The 100 ms delay
    // makes it likely that destroy is already waiting by then.
    std::thread opener([&] {
        std::this_thread::sleep_for(milliseconds(100));
        work.gate.open();
    });
    pool.destroy();
    EXPECT_EQ(work.finished.load(), 8);
    opener.join();
}

void short_work(void* counter)
{
    // Makes each task long enough that a burst of 20 is often still queued or running when destroy
    // comes.
    std::this_thread::sleep_for(std::chrono::microseconds(200));
    static_cast<std::atomic<int>*>(counter)->fetch_add(1);
}

TEST(thread_pool, survives_init_burst_destroy_delete_cycles)
{
    for (int cycle = 0; cycle < 40; ++cycle) {
        SCOPED_TRACE(cycle);
        std::atomic<int> done{0};
        auto* pool = new thread_pool;
        pool->init();
        for (int i = 0; i < 20; ++i) pool->call(&short_work, &done);
        // Odd cycles go straight to destroy, which may then meet workers that have barely started
        // and a queue still full.
        if (cycle % 2 == 0) {
            // Half the cycles let some tasks start, so destroy meets busy workers.
            wait_until([&] { return done.load() > 0; }, seconds(5));
        }
        pool->destroy();
        const int after_destroy = done.load();
        delete pool;
        // Tasks still queued when destroy is called need not run, so fewer than 20 is accepted.
        // What matters is that the count then stays still, since done goes out of scope with the
        // cycle.
        EXPECT_LE(after_destroy, 20);
        EXPECT_EQ(done.load(), after_destroy) << "no task runs after destroy returned";
    }
}

// Calls destroy from inside a task of the same pool. destroy waits for running tasks, so it must
// leave out the worker it is called on or it would wait for itself. The done flag lives in this
// object and not in the pool, so it can be set after the pool has been deleted.
struct self_destroying_task {
    thread_pool* pool;
    std::atomic<bool> done{false};
    static void run(void* self)
    {
        auto* task = static_cast<self_destroying_task*>(self);
        task->pool->destroy();
        delete task->pool;
        task->done.store(true);
    }
};

TEST(thread_pool, task_may_destroy_and_delete_its_own_pool)
{
    self_destroying_task task;
    task.pool = new thread_pool;
    task.pool->init();
    task.pool->call(&self_destroying_task::run, &task);
    EXPECT_TRUE(wait_until([&] { return task.done.load(); }, seconds(10)));
    // Its worker frees itself once the task has returned.
    std::this_thread::sleep_for(milliseconds(50));
}

TEST(thread_pool, retires_idle_workers_after_thirty_seconds_down_to_min)
{
    thread_pool pool;
    pool.init();
    blocking_work work;
    // Six blocked tasks are one more than the first batch can take, which brings the pool to 10
    // workers, 5 above the minimum.
    for (int i = 0; i < 6; ++i) pool.call(&blocking_work::run, &work);
    ASSERT_TRUE(wait_until([&] { return work.started.load() == 6; }, seconds(10)));
    ASSERT_EQ(pool.get_thread_count(), 10u);
    // Taken before the gate opens, so no worker's idle time starts earlier than this. Time
    // measured from here is at least as long as the idleness itself, which lets the 30 s lower
    // bound hold without any tolerance.
    const auto released = std::chrono::steady_clock::now();
    work.gate.open();
    ASSERT_TRUE(wait_until([&] { return pool.get_idle_count() == 10; }, seconds(10)));

    // Not before 30 s of idleness: still all ten well before that.
    std::this_thread::sleep_until(released + seconds(25));
    EXPECT_EQ(pool.get_thread_count(), 10u);

    EXPECT_TRUE(wait_until([&] { return pool.get_thread_count() == 5; }, seconds(25)));
    EXPECT_GE(std::chrono::steady_clock::now() - released, milliseconds(30000));
    EXPECT_EQ(pool.get_idle_count(), 5u);
    run_marker(pool);
    pool.destroy();
}

TEST(thread_pool, min_of_zero_retires_every_idle_worker_and_next_task_brings_a_batch)
{
    thread_pool pool;
    pool.set_min(0);
    pool.init();
    run_marker(pool);  // the first task finds no worker and brings a batch
    EXPECT_EQ(pool.get_thread_count(), 5u);
    // 45 s leaves a margin of 15 s over the thirty seconds of idleness.
    EXPECT_TRUE(wait_until([&] { return pool.get_thread_count() == 0; }, seconds(45)));
    run_marker(pool);
    EXPECT_EQ(pool.get_thread_count(), 5u);
    pool.destroy();
}

}  // namespace
