/*
 * Checks that the mutex is recursive for its owner, shuts out other threads, and is given back by
 * scoped_lock on normal and exceptional exits. The owning thread can lock again at will, so the
 * tests look at the state from a second thread.
 */
#include "common/threading/mutex.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>

#include "common/threading/scoped_lock.h"

namespace {

// Tries m on a fresh thread, since the caller's own try_lock would succeed while it already holds
// m. A lock gained here is released on the same thread, so the probe leaves m as it was.
bool try_lock_elsewhere(mutex& m)
{
    bool got = false;
    std::thread other([&] {
        got = m.try_lock();
        if (got) m.unlock();
    });
    other.join();
    return got;
}

TEST(mutex, owner_reenters_and_frees_after_as_many_unlocks)
{
    mutex m;
    m.lock();
    m.lock();
    EXPECT_TRUE(m.try_lock());
    EXPECT_FALSE(try_lock_elsewhere(m));
    m.unlock();
    m.unlock();
    EXPECT_FALSE(try_lock_elsewhere(m)) << "one level is still held";
    m.unlock();
    EXPECT_TRUE(try_lock_elsewhere(m));
}

TEST(mutex, try_lock_fails_while_another_thread_holds_it)
{
    mutex m;
    std::atomic<bool> held{false};
    std::atomic<bool> release{false};
    std::thread owner([&] {
        m.lock();
        held = true;
        while (!release) std::this_thread::yield();
        m.unlock();
    });
    while (!held) std::this_thread::yield();
    EXPECT_FALSE(m.try_lock());
    release = true;
    owner.join();
    EXPECT_TRUE(m.try_lock());
    m.unlock();
}

TEST(mutex, lock_excludes_other_threads)
{
    mutex m;
    // Not atomic on purpose: 3 threads times 20000 increments give 60000 only if the guard admits
    // one thread at a time.
    long counter = 0;
    auto work = [&] {
        for (int i = 0; i < 20000; ++i) {
            scoped_lock guard(m);
            ++counter;
        }
    };
    std::thread a(work), b(work), c(work);
    a.join();
    b.join();
    c.join();
    EXPECT_EQ(counter, 60000);
}

TEST(scoped_lock, nested_guards_on_one_thread_do_not_deadlock)
{
    mutex m;
    {
        scoped_lock outer(m);
        {
            scoped_lock inner(m);
            EXPECT_FALSE(try_lock_elsewhere(m));
        }
        EXPECT_FALSE(try_lock_elsewhere(m));
    }
    EXPECT_TRUE(try_lock_elsewhere(m));
}

TEST(scoped_lock, unlocks_when_the_block_is_left_by_an_exception)
{
    mutex m;
    try {
        scoped_lock guard(m);
        throw std::runtime_error("leave");
    } catch (const std::runtime_error&) {
    }
    EXPECT_TRUE(try_lock_elsewhere(m));
}

}  // namespace
