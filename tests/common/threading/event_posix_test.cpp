/*
 * Makes event creation fail with chosen errno values and checks that the object can still be used:
 * its methods return without blocking, and with logging on each call that fails reports one
 * message. The failure is switched on around a single construction, so events made later are
 * normal ones.
 */
#include "common/threading/event.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <string>
#include <vector>

#include <pthread.h>

#include "tests/support/capturing_log.h"
#include "tests/support/event_creation_failure.h"

namespace {

// Creates an event while creation fails with the given error.
event* make_broken_event(int error)
{
    fail_event_creation(error);
    event* e = new event(false);
    // Zero ends the forced failure; left on, it would hit later constructions too.
    fail_event_creation(0);
    return e;
}

TEST(event_posix, failed_creation_reports_at_every_use_and_still_returns)
{
    capturing_log log;
    installed_log install(&log);
    event* e = make_broken_event(ENOMEM);
    e->set();
    e->reset();
    e->wait();  // returns at once
    EXPECT_FALSE(e->wait(0));
    EXPECT_FALSE(e->wait(100));
    EXPECT_FALSE(e->wait(event::INFINITE_WAIT));
    delete e;
    // The creation message carries the forced error, ENOMEM as 12, while the later uses report 22.
    // This text appears four times below, once for the untimed wait and once for each timed one.
    const std::string wait_failed = "event.wait -- WaitForSingleObject() failed. returned value = 4294967295. error = 22.";
    EXPECT_EQ(log.errors(), (std::vector<std::string>{
                                "event.event -- CreateEvent() failed. error = 12.",
                                "event.set -- SetEvent() failed. error = 22.",
                                "event.reset -- ResetEvent() failed. error = 22.",
                                wait_failed,
                                wait_failed,
                                wait_failed,
                                wait_failed,
                                "event.~event -- CloseHandle() failed. error = 22.",
                            }));
}

TEST(event_posix, failed_creation_is_silent_without_a_log)
{
    struct case_ {
        const char* name;
        i_log* installed;
        std::uint32_t flags;
    };
    capturing_log log;
    // Each row silences the messages in its own way. Against 7, the value 5 lacks the bit worth 2
    // and 6 lacks the bit worth 1.
    const case_ cases[] = {
        {"no log", nullptr, 7},
        {"general messages off", &log, 5},
        {"logging off", &log, 6},
    };
    for (const case_& c : cases) {
        SCOPED_TRACE(c.name);
        installed_log install(c.installed, c.flags);
        event* e = make_broken_event(EAGAIN);
        e->set();
        e->wait();
        EXPECT_FALSE(e->wait(0));
        // Deleted while the row's log setting is still installed, so a message from the destructor
        // would be counted as well.
        delete e;
    }
    EXPECT_EQ(log.size(), 0u);
}

TEST(event_posix, events_made_after_a_failure_work)
{
    capturing_log log;
    installed_log install(&log);
    delete make_broken_event(ENOMEM);
    // Drops the messages of the broken event, so that the count at the end belongs to the new one.
    log.clear();
    event e(false);
    e.set();
    EXPECT_TRUE(e.wait(0));
    EXPECT_EQ(log.size(), 0u);
}

}  // namespace
