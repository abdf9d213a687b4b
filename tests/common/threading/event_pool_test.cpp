#include "common/threading/event_pool.h"

#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <vector>

#include "common/threading/event.h"
#include "tests/support/wait_until.h"

namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

// A started pool whose first five events are in stock.
class started_event_pool : public ::testing::Test {
protected:
    void SetUp() override
    {
        pool.start();
        ASSERT_TRUE(wait_until([&] { return pool.get_free_count() == 5; }, seconds(10)));
    }
    void TearDown() override
    {
        pool.stop();
        for (event* e : held) delete e;
    }

    // Borrows n events and keeps them for deletion at the end.
    std::vector<event*> borrow(std::size_t n)
    {
        std::vector<event*> got;
        for (std::size_t i = 0; i < n; ++i) got.push_back(pool.get_event());
        held.insert(held.end(), got.begin(), got.end());
        return got;
    }

    void give_back(event* e)
    {
        for (auto it = held.begin(); it != held.end(); ++it) {
            if (*it == e) {
                held.erase(it);
                break;
            }
        }
        pool.release_event(e);
    }

    event_pool pool;
    std::vector<event*> held;
};

TEST_F(started_event_pool, hands_out_its_stock_oldest_first_then_makes_more)
{
    const std::vector<event*> stock = borrow(5);
    EXPECT_EQ(pool.get_free_count(), 0u);
    EXPECT_EQ(std::set<event*>(stock.begin(), stock.end()).size(), 5u);
    for (event* e : stock) {
        ASSERT_NE(e, nullptr);
        EXPECT_FALSE(e->wait(0)) << "a fresh event is not signalled";
    }
    event* sixth = borrow(1).front();
    ASSERT_NE(sixth, nullptr);
    EXPECT_EQ(std::set<event*>(stock.begin(), stock.end()).count(sixth), 0u);

    // The list keeps the order events came in: returned ones come back in that order.
    for (event* e : stock) give_back(e);
    EXPECT_EQ(borrow(5), stock);
}

TEST_F(started_event_pool, returned_event_is_handed_out_as_it_was)
{
    struct case_ {
        const char* name;
        bool signalled;
    };
    const case_ cases[] = {{"signalled", true}, {"not signalled", false}};
    for (const case_& c : cases) {
        SCOPED_TRACE(c.name);
        borrow(pool.get_free_count());
        ASSERT_EQ(pool.get_free_count(), 0u);
        event* e = new event(false);
        if (c.signalled) e->set();
        pool.release_event(e);
        event* again = borrow(1).front();
        EXPECT_EQ(again, e);
        EXPECT_EQ(again->wait(0), c.signalled);
    }
}

TEST_F(started_event_pool, keeps_the_stock_between_two_and_ten)
{
    struct case_ {
        const char* name;
        std::size_t left;
        std::size_t expected;
    };
    const case_ cases[] = {
        {"empty refilled to five", 0, 5},
        {"one refilled to six", 1, 6},
    };
    for (const case_& c : cases) {
        SCOPED_TRACE(c.name);
        borrow(pool.get_free_count() - c.left);
        ASSERT_EQ(pool.get_free_count(), c.left);
        EXPECT_TRUE(wait_until([&] { return pool.get_free_count() == c.expected; }, seconds(5)));
        // Back to a stock of five for the next case.
        borrow(pool.get_free_count() - 5);
    }

    // Two is enough: a full pass later nothing was added.
    borrow(3);
    ASSERT_EQ(pool.get_free_count(), 2u);
    std::this_thread::sleep_for(milliseconds(2500));
    EXPECT_EQ(pool.get_free_count(), 2u);
}

TEST_F(started_event_pool, thins_a_stock_above_ten_down_to_ten_keeping_the_front)
{
    const std::vector<event*> front = borrow(5);
    for (event* e : front) give_back(e);
    for (int i = 0; i < 8; ++i) pool.release_event(new event(false));
    ASSERT_EQ(pool.get_free_count(), 13u);
    EXPECT_TRUE(wait_until([&] { return pool.get_free_count() == 10; }, seconds(5)));
    EXPECT_EQ(borrow(5), front);
}

TEST(event_pool, stop_returns_without_a_wake_up_and_start_works_again)
{
    event_pool pool;
    pool.start();
    ASSERT_TRUE(wait_until([&] { return pool.get_free_count() == 5; }, seconds(10)));
    event* kept = pool.get_event();
    pool.stop();  // nothing wakes the maintenance thread; it ends after its wait
    EXPECT_EQ(pool.get_free_count(), 0u);
    kept->set();  // events callers still hold are theirs, not deleted by stop
    EXPECT_TRUE(kept->wait(0));
    delete kept;

    pool.start();
    EXPECT_TRUE(wait_until([&] { return pool.get_free_count() == 5; }, seconds(10)));
    event* e = pool.get_event();
    ASSERT_NE(e, nullptr);
    pool.release_event(e);
    pool.stop();
    pool.stop();  // a second stop does nothing
}

TEST(event_pool, borrowing_and_returning_while_not_started)
{
    event_pool pool;
    event* e = pool.get_event();  // made on demand, the caller's own
    ASSERT_NE(e, nullptr);
    EXPECT_FALSE(e->wait(0));
    pool.release_event(e);  // no stock to keep it in: deleted, not leaked
    pool.release_event(nullptr);
    EXPECT_EQ(pool.get_free_count(), 0u);

    pool.start();
    ASSERT_TRUE(wait_until([&] { return pool.get_free_count() == 5; }, seconds(10)));
    pool.release_event(nullptr);
    EXPECT_EQ(pool.get_free_count(), 5u) << "a null event is never stored";
    pool.stop();
}

}  // namespace
