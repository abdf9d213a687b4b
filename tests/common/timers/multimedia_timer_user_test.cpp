/*
 * Checks the user's side of a multimedia timer: starting and stopping go through the service given
 * at construction, whose group count shows whether a subscription came or went.
 */
#include "common/timers/multimedia_timer_user.h"

#include <gtest/gtest.h>

#include "common/timers/multimedia_timer_service.h"
#include "tests/common/timers/timer_test_users.h"

namespace {

TEST(multimedia_timer_user, timer_start_needs_a_service_and_an_interval)
{
    multimedia_timer_service service;
    struct case_ {
        const char* name;
        multimedia_timer_service* service;
        std::uint32_t interval;
        bool expected;
    };
    const case_ cases[] = {
        {"no service", nullptr, 20, false},
        {"interval 0", &service, 0, false},
        {"valid", &service, 20, true},
    };
    for (const case_& c : cases) {
        SCOPED_TRACE(c.name);
        counting_user user(c.service);
        EXPECT_EQ(user.timer_start(c.interval), c.expected);
        EXPECT_EQ(service.get_group_count(), c.expected ? 1u : 0u);
        // Runs after a refused start too, where it must change nothing; after the valid one it
        // takes the count from 1 back to 0.
        user.timer_stop();
        EXPECT_EQ(service.get_group_count(), 0u);
    }
}

TEST(multimedia_timer_user, timer_stop_without_a_service_or_a_subscription_does_nothing)
{
    counting_user orphan(nullptr);
    orphan.timer_stop();

    multimedia_timer_service service;
    counting_user ticking(&service);
    counting_user idle(&service);
    ASSERT_TRUE(ticking.timer_start(5));
    // Comes from a user of the same service that was never started, so the ticking user's group
    // has to survive it.
    idle.timer_stop();
    EXPECT_EQ(service.get_group_count(), 1u);
    const int calls = ticking.calls;
    EXPECT_TRUE(wait_until([&] { return ticking.calls > calls; }, WAIT_LIMIT)) << "the group stopped ticking";
    ticking.timer_stop();
}

TEST(multimedia_timer_user, the_link_is_stored_as_given)
{
    // Neither user has a service, so the link is tested as plain storage, including its null start
    // and its reset to null.
    counting_user first(nullptr);
    counting_user second(nullptr);
    EXPECT_EQ(first.get_next_user(), nullptr);
    first.set_next_user(&second);
    EXPECT_EQ(first.get_next_user(), &second);
    first.set_next_user(nullptr);
    EXPECT_EQ(first.get_next_user(), nullptr);
}

}  // namespace
