#include "common/timers/common_timer_service.h"

#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "common/threading/thread_pool.h"
#include "tests/support/wait_until.h"

namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

// Every firing, in the order the callbacks ran.
struct firing_log {
    std::mutex lock;
    std::vector<int> ids;

    std::size_t count(int id)
    {
        std::lock_guard<std::mutex> guard(lock);
        std::size_t n = 0;
        for (int i : ids) n += i == id ? 1 : 0;
        return n;
    }
    std::vector<int> snapshot()
    {
        std::lock_guard<std::mutex> guard(lock);
        return ids;
    }
};

// The context of a record: its identity for cancel_periodicity and its name in the log.
struct tag {
    firing_log* log;
    int id;
};

void fire(void* context)
{
    auto* t = static_cast<tag*>(context);
    std::lock_guard<std::mutex> guard(t->log->lock);
    t->log->ids.push_back(t->id);
}

// A second callback with the same contexts; logs its firings as id + 100.
void fire_other(void* context)
{
    auto* t = static_cast<tag*>(context);
    std::lock_guard<std::mutex> guard(t->log->lock);
    t->log->ids.push_back(t->id + 100);
}

// A pool of exactly two workers: one runs the service's loop, the other every callback
// one after another, so callbacks run in the order the loop handed them over.
class timer_service_test : public ::testing::Test {
protected:
    void SetUp() override
    {
        pool.set_min(2);
        pool.set_max(2);
        pool.init();
        ASSERT_TRUE(wait_until([&] { return pool.get_idle_count() == 2; }, seconds(10)));
        pool.set_max(0);
        ASSERT_TRUE(service.init());
    }
    void TearDown() override
    {
        service.destroy();
        pool.destroy();
    }

    // Contexts live as long as the fixture: a callback handed to the pool may still run
    // after a test's body has ended, until TearDown has destroyed the pool.
    tag& make_tag(int id)
    {
        tags.push_back(tag{&log, id});
        return tags.back();
    }

    firing_log log;
    std::deque<tag> tags;
    thread_pool pool;
    common_timer_service service{&pool};
};

TEST_F(timer_service_test, one_shot_of_zero_fires_in_the_pass_its_addition_triggers)
{
    struct case_ {
        const char* name;
        bool queue_holds_a_longer_record;
    };
    const case_ cases[] = {{"empty queue", false}, {"lands at the front", true}};
    tag& longer = make_tag(1);
    tag& now = make_tag(2);
    for (const case_& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.queue_holds_a_longer_record) service.add_subscriber(&fire, &longer, 60000);
        // The loop waits without limit (empty queue) or for a minute: only this
        // addition's wake-up can make the pass that fires it.
        service.add_subscriber(&fire, &now, 0);
        EXPECT_TRUE(wait_until([&] { return log.count(2) == (c.queue_holds_a_longer_record ? 2u : 1u); }, seconds(5)));
        EXPECT_EQ(log.count(1), 0u);
        EXPECT_EQ(service.get_subscriber_count(), c.queue_holds_a_longer_record ? 1u : 0u);
    }
}

TEST_F(timer_service_test, equal_intervals_fire_in_insertion_order)
{
    service.add_subscriber(&fire, &make_tag(1), 200);
    service.add_subscriber(&fire, &make_tag(2), 200);
    service.add_subscriber(&fire, &make_tag(3), 100);  // shorter: goes in front of both
    service.add_subscriber(&fire, &make_tag(4), 200);
    ASSERT_TRUE(wait_until([&] { return log.snapshot().size() == 4; }, seconds(5)));
    EXPECT_EQ(log.snapshot(), (std::vector<int>{3, 1, 2, 4}));
    EXPECT_EQ(service.get_subscriber_count(), 0u);
}

TEST_F(timer_service_test, record_behind_the_front_is_looked_at_only_in_passes)
{
    // The wait comes from the front record alone: the longer record, due at 1500 ms,
    // fires in the front record's second pass, at 2000 ms, right after it.
    tag& front = make_tag(1);
    tag& behind = make_tag(2);
    service.add_subscriber(&fire, &front, 1000, true);
    service.add_subscriber(&fire, &behind, 1500);
    ASSERT_TRUE(wait_until([&] { return log.count(2) == 1; }, seconds(10)));
    service.cancel_periodicity(&fire, &front);
    const std::vector<int> fired = log.snapshot();
    ASSERT_GE(fired.size(), 3u);
    EXPECT_EQ(std::vector<int>(fired.begin(), fired.begin() + 3), (std::vector<int>{1, 1, 2}));
}

TEST_F(timer_service_test, cancel_without_interval_clears_every_record_of_the_pair)
{
    tag& a = make_tag(1);
    tag& b = make_tag(2);
    service.add_subscriber(&fire, &a, 200, true);
    service.add_subscriber(&fire, &a, 300, true);
    service.add_subscriber(&fire, &b, 200, true);        // other context
    service.add_subscriber(&fire_other, &a, 200, true);  // other callback
    service.cancel_periodicity(&fire, &a);
    // Each of the pair's records fires once more and goes; the other two stay.
    EXPECT_TRUE(wait_until([&] { return service.get_subscriber_count() == 2; }, seconds(5)));
    std::this_thread::sleep_for(milliseconds(700));
    EXPECT_EQ(service.get_subscriber_count(), 2u);
    service.cancel_periodicity(&fire, &b);
    service.cancel_periodicity(&fire_other, &a);
    ASSERT_TRUE(wait_until([&] { return service.get_subscriber_count() == 0; }, seconds(5)));
    // Pair (fire, a) fired exactly once a record; the two others went on meanwhile.
    EXPECT_EQ(log.count(1), 2u);
    EXPECT_GE(log.count(2), 2u);
    EXPECT_GE(log.count(101), 2u);
}

TEST_F(timer_service_test, cancel_with_interval_clears_only_the_first_record_of_that_interval)
{
    tag& a = make_tag(1);
    tag& b = make_tag(2);
    service.add_subscriber(&fire, &a, 250, true);
    service.add_subscriber(&fire, &a, 250, true);
    service.add_subscriber(&fire, &a, 300, true);
    service.add_subscriber(&fire, &b, 250, true);
    service.cancel_periodicity(&fire, &a, 250);
    EXPECT_TRUE(wait_until([&] { return service.get_subscriber_count() == 3; }, seconds(5)));
    std::this_thread::sleep_for(milliseconds(800));
    EXPECT_EQ(service.get_subscriber_count(), 3u);
    service.cancel_periodicity(&fire, &a);
    service.cancel_periodicity(&fire, &b);
    EXPECT_TRUE(wait_until([&] { return service.get_subscriber_count() == 0; }, seconds(5)));
}

struct cancelling_tag {
    common_timer_service* service;
    firing_log* log;
    static void run(void* context)
    {
        auto* t = static_cast<cancelling_tag*>(context);
        tag me{t->log, 1};
        fire(&me);
        // Cancelled from inside its second run, so the count at cancel time is exact.
        if (t->log->count(1) == 2) t->service->cancel_periodicity(&cancelling_tag::run, t);
    }
};

TEST_F(timer_service_test, cancelled_periodic_record_fires_once_more_and_disappears)
{
    cancelling_tag t{&service, &log};
    service.add_subscriber(&cancelling_tag::run, &t, 400, true);
    // The last firing is handed to the pool as the record goes; a pool destroyed before it
    // ran would drop it. Time after it for a firing too many to show.
    ASSERT_TRUE(wait_until([&] { return service.get_subscriber_count() == 0 && log.count(1) >= 3; }, seconds(10)));
    std::this_thread::sleep_for(milliseconds(900));
    // Every callback has returned once the pool is gone; t outlives none of them.
    service.destroy();
    pool.destroy();
    EXPECT_EQ(log.count(1), 3u);
}

TEST_F(timer_service_test, periodic_interval_of_zero_does_not_stall_the_schedule)
{
    tag& zero = make_tag(1);
    tag& later = make_tag(2);
    service.add_subscriber(&fire, &zero, 0, true);
    service.add_subscriber(&fire, &later, 300);
    EXPECT_TRUE(wait_until([&] { return log.count(2) == 1; }, seconds(5)));
    EXPECT_GE(log.count(1), 2u);
    service.cancel_periodicity(&fire, &zero);
    EXPECT_TRUE(wait_until([&] { return service.get_subscriber_count() == 0; }, seconds(5)));
}

TEST_F(timer_service_test, destroy_twice_and_adding_after_destroy)
{
    tag& t = make_tag(1);
    service.destroy();
    service.destroy();
    service.add_subscriber(&fire, &t, 0);  // stored, nothing runs it
    EXPECT_EQ(service.get_subscriber_count(), 1u);
    std::this_thread::sleep_for(milliseconds(200));
    EXPECT_EQ(log.count(1), 0u);
}

TEST(common_timer_service, destroy_returns_when_the_loop_never_started)
{
    struct case_ {
        const char* name;
        bool pool_running_at_init;
    };
    const case_ cases[] = {
        {"pool not initialised: init refuses", false},
        {"pool destroyed before it ran the loop", true},
    };
    for (const case_& c : cases) {
        SCOPED_TRACE(c.name);
        thread_pool pool;
        pool.set_max(0);  // no worker ever: a queued loop never starts
        if (c.pool_running_at_init) pool.init();
        common_timer_service service(&pool);
        EXPECT_EQ(service.init(), c.pool_running_at_init);
        pool.destroy();
        service.destroy();  // must return, not wait for the loop
        service.destroy();
    }
}

TEST(common_timer_service, init_without_a_pool_fails)
{
    common_timer_service service(nullptr);
    EXPECT_FALSE(service.init());
    service.destroy();
}

}  // namespace
