/*
 * Drives a multimedia_timer_service with counting users and checks how it groups them, in which
 * order it calls them and when a group's thread ends. A user enters through timer_start or
 * subscribe, is called on its group's thread, and leaves through timer_stop, clear or the
 * service's destructor, after which its call count must stand still. The test thread and the ticks
 * share those counts and, in the harder cases, a gate or flags that hold a callback at a known
 * point. Intervals are picked for the group capacity they give, so that users share a group or are
 * kept apart.
 */
#include "common/timers/multimedia_timer_service.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <memory>

#include "tests/common/timers/timer_test_users.h"
#include "tests/support/early_waits.h"

namespace {

using std::chrono::milliseconds;

// The counts are read while ticks go on, so this asks for at least that many calls, not an exact
// number. An empty list counts as ticked.
bool all_ticked(const std::vector<std::unique_ptr<counting_user>>& users, int calls)
{
    for (const auto& user : users) {
        if (user->calls < calls) return false;
    }
    return true;
}

// Waits that can only end by a deadlock fail at once instead of hanging the run.
void expect_no_deadlock(const std::function<bool()>& done, const char* what)
{
    // A plain test failure would go on to destroy the users and the service, which could wait for
    // the stuck threads forever; aborting ends the process with the reason printed.
    if (!wait_until(done, milliseconds(20000))) {
        std::fprintf(stderr, "deadlock: %s\n", what);
        std::abort();
    }
}

using user_list = std::vector<std::unique_ptr<counting_user>>;

class multimedia_timer_service_test : public ::testing::Test {
protected:
    // The users outlive the service, whose destructor ends the ticks still running.
    user_list& make_users(int count)
    {
        // A new list for each call, kept until the fixture goes, so a test can ask for users once
        // per case. Ids start at 1: users[0] has id 1.
        owned.emplace_back();
        for (int i = 0; i < count; ++i) owned.back().push_back(std::make_unique<counting_user>(&service, i + 1));
        return owned.back();
    }

    // Members are destroyed in reverse order, so this must stay declared before the service. A
    // deque keeps the references handed out by make_users valid when another list is appended.
    std::deque<user_list> owned;
    multimedia_timer_service service;
};

TEST_F(multimedia_timer_service_test, subscribe_refuses_a_null_user_and_an_interval_it_cannot_run)
{
    counting_user user(&service);
    struct case_ {
        const char* name;
        std::uint32_t interval;
        multimedia_timer_user* user;
    };
    // The null user comes with a usable interval, so only the pointer can cause that refusal.
    // 0x80000000 is 2147483648, one more than a signed 32-bit value holds.
    const case_ cases[] = {
        {"null user", 20, nullptr},
        {"interval 0", 0, &user},
        {"interval beyond a signed period", 0x80000000u, &user},
        {"largest interval", 0xFFFFFFFFu, &user},
    };
    for (const case_& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(service.subscribe(c.interval, c.user));
        EXPECT_EQ(service.get_group_count(), 0u);
    }
    // With no group present, unsubscribing null must simply return and create nothing.
    service.unsubscribe(nullptr);
    EXPECT_EQ(service.get_group_count(), 0u);
}

TEST_F(multimedia_timer_service_test, a_group_holds_interval_over_two_users)
{
    struct case_ {
        const char* name;
        std::uint32_t interval;
        int users;
        std::size_t groups;
    };
    // The division drops the remainder but a group takes at least one user: 3 / 2 gives 1, and 1 /
    // 2 gives 0 yet still one user a group. Three users at interval 4 split 2 + 1, eleven at
    // interval 20 split 10 + 1.
    const case_ cases[] = {
        {"interval 1: a group each", 1, 3, 3},
        {"interval 2: a group each", 2, 3, 3},
        {"interval 3: a group each", 3, 3, 3},
        {"interval 4: two a group", 4, 3, 2},
        {"interval 20: ten share a group", 20, 10, 1},
        {"interval 20: the eleventh starts another", 20, 11, 2},
    };
    for (const case_& c : cases) {
        SCOPED_TRACE(c.name);
        auto& users = make_users(c.users);
        for (auto& user : users) ASSERT_TRUE(user->timer_start(c.interval));
        EXPECT_EQ(service.get_group_count(), c.groups);
        EXPECT_TRUE(wait_until([&] { return all_ticked(users, 2); }, WAIT_LIMIT)) << "a user got no ticks";
        // Emptying every group here lets the next case count its groups from zero.
        for (auto& user : users) user->timer_stop();
        EXPECT_EQ(service.get_group_count(), 0u);
    }
}

TEST_F(multimedia_timer_service_test, a_subscribed_user_is_refused_a_second_time)
{
    struct case_ {
        const char* name;
        std::uint32_t first, second;
    };
    // Interval 2 has room for one user, so there the second start finds no group to join and could
    // open a new one; the duplicate must be noticed across groups, not just in the one with room.
    const case_ cases[] = {
        {"same interval, room in the group", 20, 20},
        {"same interval, group full", 2, 2},
        {"another interval", 20, 30},
    };
    for (const case_& c : cases) {
        SCOPED_TRACE(c.name);
        counting_user user(&service);
        ASSERT_TRUE(user.timer_start(c.first));
        EXPECT_FALSE(user.timer_start(c.second));
        // Asks the service directly as well, so the refusal does not depend on timer_start.
        EXPECT_FALSE(service.subscribe(c.second, &user));
        EXPECT_EQ(service.get_group_count(), 1u);
        // One stop must be enough. A user linked twice would leave a group behind.
        user.timer_stop();
        EXPECT_EQ(service.get_group_count(), 0u) << "the user was linked twice";
    }
}

TEST_F(multimedia_timer_service_test, within_a_group_the_newest_user_is_called_first)
{
    std::mutex lock;
    std::vector<int> order;
    auto& users = make_users(3);
    for (auto& user : users) {
        user->on_tick = [&](counting_user& self) {
            std::lock_guard<std::mutex> hold(lock);
            order.push_back(self.id);
        };
    }
    // The group may tick while users are still joining, so the log can begin with calls of user 1
    // alone or of 2 and 1.
    for (auto& user : users) ASSERT_TRUE(user->timer_start(20));
    ASSERT_EQ(service.get_group_count(), 1u);
    ASSERT_TRUE(wait_until([&] { return all_ticked(users, 4); }, WAIT_LIMIT));
    // The log is read below without its lock, which relies on clear having ended the ticks that
    // write to it.
    service.clear();

    // From the tick that first found user 3 on, every tick calls 3, 2, 1.
    std::size_t first = 0;
    while (first < order.size() && order[first] != 3) ++first;
    // Requires seven entries from the first 3 on, two full rounds and the start of a third, so the
    // loop below cannot pass on a nearly empty log.
    ASSERT_LT(first + 6, order.size());
    for (std::size_t i = first; i < order.size(); ++i) {
        SCOPED_TRACE(i);
        // The offset from the first 3 gives the expected id: offsets 0, 1, 2 give 3, 2, 1, and
        // offset 4 gives 3 - 1 = 2.
        EXPECT_EQ(order[i], 3 - static_cast<int>((i - first) % 3));
    }
}

TEST_F(multimedia_timer_service_test, the_last_unsubscribe_ends_the_groups_thread)
{
    auto& users = make_users(2);
    // Interval 5 has room for two, so both users share one group and one thread.
    for (auto& user : users) ASSERT_TRUE(user->timer_start(5));
    ASSERT_TRUE(wait_until([&] { return all_ticked(users, 1); }, WAIT_LIMIT));
    const int ended_before = ended_thread_count();

    users[0]->timer_stop();
    EXPECT_EQ(service.get_group_count(), 1u);
    const int calls = users[1]->calls;
    // Three more calls are asked for, since a tick already under way during the stop could account
    // for one of them.
    EXPECT_TRUE(wait_until([&] { return users[1]->calls > calls + 2; }, WAIT_LIMIT)) << "the group stopped with users left";
    EXPECT_EQ(ended_thread_count(), ended_before);

    users[1]->timer_stop();
    EXPECT_EQ(service.get_group_count(), 0u);
    EXPECT_TRUE(wait_until([&] { return ended_thread_count() == ended_before + 1; }, WAIT_LIMIT)) << "the thread did not end";
    const int last_calls = users[1]->calls;
    // Six periods of 5 ms, time enough for a stray tick to show.
    std::this_thread::sleep_for(milliseconds(30));
    EXPECT_EQ(users[1]->calls, last_calls);

    // The same interval later gets a new group.
    ASSERT_TRUE(users[1]->timer_start(5));
    EXPECT_EQ(service.get_group_count(), 1u);
    EXPECT_TRUE(wait_until([&] { return users[1]->calls > last_calls; }, WAIT_LIMIT));
}

TEST_F(multimedia_timer_service_test, clear_ends_every_group_and_users_can_start_again)
{
    auto& users = make_users(4);
    // Three users at 20 fit in one group; the one at 7 needs its own because the interval differs.
    // That makes the two threads expected to end below.
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(users[i]->timer_start(20));
    ASSERT_TRUE(users[3]->timer_start(7));
    ASSERT_EQ(service.get_group_count(), 2u);
    ASSERT_TRUE(wait_until([&] { return all_ticked(users, 1); }, WAIT_LIMIT));
    const int ended_before = ended_thread_count();

    service.clear();
    EXPECT_EQ(service.get_group_count(), 0u);
    EXPECT_TRUE(wait_until([&] { return ended_thread_count() == ended_before + 2; }, WAIT_LIMIT));
    std::vector<int> calls;
    for (auto& user : users) calls.push_back(user->calls);
    std::this_thread::sleep_for(milliseconds(50));
    for (std::size_t i = 0; i < users.size(); ++i) EXPECT_EQ(users[i]->calls, calls[i]) << "user " << i;

    // No timer_stop came before this, so clear must have unlinked the users; one still linked
    // would be refused as a second subscription.
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(users[i]->timer_start(20));
    EXPECT_TRUE(users[3]->timer_start(7));
    EXPECT_EQ(service.get_group_count(), 2u);
    // User 3 ticks at 7 ms and may have passed calls[0] long ago, so it is compared with its own
    // earlier count.
    EXPECT_TRUE(wait_until([&] { return all_ticked(users, calls[0] + 1) && users[3]->calls > calls[3]; }, WAIT_LIMIT));
}

// The group's thread waits on a timed event; a wait the system ends early, even at once,
// is no failure: the group goes on ticking.
TEST_F(multimedia_timer_service_test, waits_that_end_early_keep_the_group_ticking)
{
    struct case_ {
        const char* name;
        e_early_wait how;
    };
    const case_ cases[] = {{"half way", e_early_wait::half_way}, {"at once", e_early_wait::at_once}};
    for (const case_& c : cases) {
        SCOPED_TRACE(c.name);
        // Stays -1 until a callback has stored a reading, so a 0 can only mean that the early
        // waits were used up.
        std::atomic<int> left{-1};
        counting_user& user = *make_users(1)[0];
        // Armed from inside the tick, on the group's own thread, so the six early waits begin once
        // the group is known to run.
        user.on_tick = [&](counting_user& self) {
            if (self.calls == 1) end_next_waits_early(6, c.how);
            left = early_waits_left();
        };
        ASSERT_TRUE(user.timer_start(20));
        // Each period uses one early wait or more, however late the thread runs; a tick
        // after the last of them shows the group went on ticking.
        EXPECT_TRUE(wait_until([&] { return left.load() == 0 && user.calls >= 5; }, WAIT_LIMIT))
            << "the group stopped ticking";
        // The callback holds references to this iteration's locals while the user lives on in the
        // fixture, so the calls must end before the iteration does.
        user.timer_stop();
        EXPECT_EQ(left.load(), 0) << "the early waits were not all used";
    }
}

TEST_F(multimedia_timer_service_test, the_destructor_ends_the_ticks)
{
    // Has no service of its own and is subscribed directly, so nothing but the destructor of the
    // inner service can end its ticks.
    counting_user user(nullptr);
    {
        multimedia_timer_service own;
        ASSERT_TRUE(own.subscribe(3, &user));
        ASSERT_TRUE(wait_until([&] { return user.calls >= 1; }, WAIT_LIMIT));
    }
    const int calls = user.calls;
    std::this_thread::sleep_for(milliseconds(30));
    EXPECT_EQ(user.calls, calls);
}

// timer_stop waits for a callback of that user that is running, while its group goes
// on ticking for the others.
TEST_F(multimedia_timer_service_test, timer_stop_waits_for_the_running_callback_and_ends_the_calls)
{
    auto& users = make_users(3);
    tick_gate gate;
    // users[1] sits in the middle of the call order 3, 2, 1, so holding it leaves one user called
    // before it and one still to come.
    users[1]->on_tick = [&](counting_user&) { gate.pass(); };
    for (auto& user : users) ASSERT_TRUE(user->timer_start(20));
    ASSERT_EQ(service.get_group_count(), 1u);

    gate.hold();
    ASSERT_TRUE(wait_until([&] { return gate.arrived(); }, WAIT_LIMIT));
    // Another thread has to open the gate: this one is about to block in timer_stop until the held
    // callback returns.
    std::thread opener([&] {
        std::this_thread::sleep_for(milliseconds(40));
        gate.open();
    });
    users[1]->timer_stop();
    EXPECT_FALSE(users[1]->inside) << "timer_stop returned while the callback ran";
    // Taken as soon as timer_stop returns, so even one late call would show in the comparison
    // below.
    const int stopped_calls = users[1]->calls;
    opener.join();

    const int others = users[0]->calls;
    EXPECT_TRUE(wait_until([&] { return users[0]->calls >= others + 3 && users[2]->calls >= others + 3; }, WAIT_LIMIT));
    EXPECT_EQ(users[1]->calls, stopped_calls) << "called after timer_stop returned";
}

// Unlinking keeps a removed user's own link, so a tick standing on a removed user must
// not step on to a successor that was removed meanwhile.
TEST_F(multimedia_timer_service_test, a_user_stopped_behind_a_running_callback_is_not_called)
{
    auto& users = make_users(3);  // started 3, 2, 1: called 1, 2, 3
    tick_gate gate;
    users[0]->on_tick = [&](counting_user&) { gate.pass(); };
    for (int i = 2; i >= 0; --i) ASSERT_TRUE(users[i]->timer_start(20));

    gate.hold();
    ASSERT_TRUE(wait_until([&] { return gate.arrived(); }, WAIT_LIMIT));
    // Blocks inside timer_stop, because the callback of user 1 is held at the gate.
    std::thread stopper([&] { users[0]->timer_stop(); });
    std::this_thread::sleep_for(milliseconds(20));  // lets the stopper unlink user 1 first
    std::thread opener([&] {
        std::this_thread::sleep_for(milliseconds(40));
        gate.open();
    });
    // The tick still stands on user 1, whose kept link leads to user 2. Once the gate opens, the
    // tick has to go on to user 3 without calling user 2.
    users[1]->timer_stop();
    const int second_calls = users[1]->calls;
    opener.join();
    stopper.join();
    const int first_calls = users[0]->calls;

    const int third = users[2]->calls;
    EXPECT_TRUE(wait_until([&] { return users[2]->calls >= third + 3; }, WAIT_LIMIT));
    EXPECT_EQ(users[1]->calls, second_calls) << "the stopped successor was called";
    EXPECT_EQ(users[0]->calls, first_calls);
}

// A callback that stops a user of another group, whose own callback meanwhile calls into
// the service, must neither deadlock nor leave a stopped user ticking.
TEST_F(multimedia_timer_service_test, a_callback_may_stop_a_user_of_another_group)
{
    counting_user stopper(&service, 1);
    counting_user stopped(&service, 2);
    counting_user third(&service, 3);
    std::atomic<bool> armed{false}, holding{false}, stopping{false}, stopped_done{false}, third_done{false};

    // Keeps its callback running until the stopper has begun to wait for it, then calls into the
    // service. If the stopper waited while holding a lock that this call needs, neither could go
    // on.
    stopped.on_tick = [&](counting_user&) {
        if (!armed || third_done) return;
        holding = true;
        wait_until([&] { return stopping.load(); }, WAIT_LIMIT);
        std::this_thread::sleep_for(milliseconds(20));  // the stopper now waits for this callback
        third.timer_stop();
        third_done = true;
    };
    stopper.on_tick = [&](counting_user&) {
        // Waits for holding, so the stop is sure to meet a running callback; stopped_done keeps it
        // from being repeated.
        if (!armed || stopped_done || !holding) return;
        stopping = true;
        stopped.timer_stop();
        stopped_done = true;
    };
    ASSERT_TRUE(stopper.timer_start(10));
    ASSERT_TRUE(stopped.timer_start(14));
    ASSERT_TRUE(third.timer_start(18));
    ASSERT_EQ(service.get_group_count(), 3u);
    // Set only after all three groups exist, so the callbacks cannot change the count checked
    // above.
    armed = true;

    expect_no_deadlock([&] { return stopped_done && third_done; }, "stopping a user of another group");
    EXPECT_EQ(service.get_group_count(), 1u);
    const int stopped_calls = stopped.calls;
    const int third_calls = third.calls;
    const int stopper_calls = stopper.calls;
    EXPECT_TRUE(wait_until([&] { return stopper.calls >= stopper_calls + 3; }, WAIT_LIMIT));
    EXPECT_EQ(stopped.calls, stopped_calls);
    EXPECT_EQ(third.calls, third_calls);
    // The flags are declared after the users and so destroyed before them; the stopper's callback
    // reads them and has to end first.
    stopper.timer_stop();
}

// A user may stop itself from its callback. Its group cannot end its own thread then; it
// idles until the next unsubscribe from another thread ends it.
TEST_F(multimedia_timer_service_test, a_callback_may_stop_its_own_timer)
{
    counting_user user(&service);
    std::atomic<bool> done{false};
    user.on_tick = [&](counting_user& self) {
        self.timer_stop();
        done = true;
    };
    ASSERT_TRUE(user.timer_start(5));
    expect_no_deadlock([&] { return done.load(); }, "a callback stopping itself");
    std::this_thread::sleep_for(milliseconds(30));
    EXPECT_EQ(user.calls, 1);
    // The user is gone but its group still counts, as the idle thread has not been ended yet.
    EXPECT_EQ(service.get_group_count(), 1u);

    const int ended_before = ended_thread_count();
    // This user was never started: any unsubscribe from outside the group's thread does the
    // clearing up, whoever it is for.
    counting_user stranger(&service);
    stranger.timer_stop();
    EXPECT_EQ(service.get_group_count(), 0u);
    EXPECT_TRUE(wait_until([&] { return ended_thread_count() == ended_before + 1; }, WAIT_LIMIT));

    // Otherwise the restarted user would stop itself again on its first tick.
    user.on_tick = nullptr;
    EXPECT_TRUE(user.timer_start(5));
    EXPECT_TRUE(wait_until([&] { return user.calls >= 2; }, WAIT_LIMIT));
    user.timer_stop();
}

// Many threads start and stop users while groups tick; a stopped user is deleted at
// once, so any later call on it is a use after free under AddressSanitizer.
TEST_F(multimedia_timer_service_test, users_started_and_stopped_from_many_threads)
{
    // These two keep a group at 20 and one at 4 alive throughout, so the workers' users join and
    // leave groups that are already ticking.
    counting_user steady_a(&service);
    counting_user steady_b(&service);
    ASSERT_TRUE(steady_a.timer_start(20));
    ASSERT_TRUE(steady_b.timer_start(4));

    const std::uint32_t intervals[] = {20, 20, 4, 1, 2};
    std::atomic<int> running_at_stop{0};
    std::vector<std::thread> workers;
    for (int w = 0; w < 4; ++w) {
        workers.emplace_back([&, w] {
            for (int i = 0; i < 60; ++i) {
                auto* user = new counting_user(&service);
                // A callback of 300 microseconds makes it likelier that a stop arrives while one
                // is running.
                user->on_tick = [](counting_user&) { std::this_thread::sleep_for(std::chrono::microseconds(300)); };
                if (user->timer_start(intervals[(w + i) % 5])) {
                    // Zero to 3 ms: some users are stopped right after starting, perhaps before
                    // any tick, others after several.
                    std::this_thread::sleep_for(milliseconds((w + i) % 4));
                    user->timer_stop();
                }
                if (user->inside) ++running_at_stop;
                delete user;
            }
        });
    }
    for (auto& worker : workers) worker.join();
    EXPECT_EQ(running_at_stop, 0);
    // Of the 240 users started by the workers none may leave a group behind; only the two steady
    // ones remain.
    EXPECT_EQ(service.get_group_count(), 2u);
    steady_a.timer_stop();
    steady_b.timer_stop();
    EXPECT_EQ(service.get_group_count(), 0u);
}

}  // namespace
