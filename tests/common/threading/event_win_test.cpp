/*
 * Forces event creation to fail on Windows and checks what the class reports and does afterwards.
 * Both tests install a capturing log, switch the forced failure on, make an event, and switch it
 * off again by passing 0. The first drives the broken event through its calls and compares the log
 * line by line; the second shows that the next event is unaffected.
 */
#include "common/threading/event.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "tests/support/capturing_log.h"
#include "tests/support/event_creation_failure.h"

namespace {

// A failed call's message carries GetLastError's code: the one creation failed with,
// then the system's own for every call on the null handle that creation left.
TEST(event_win, failed_creation_reports_the_last_error_at_every_use)
{
    capturing_log log;
    installed_log install(&log);
    fail_event_creation(ERROR_NOT_ENOUGH_MEMORY);
    event* e = new event(false);
    fail_event_creation(0);
    e->set();
    e->reset();
    e->wait();  // returns at once
    EXPECT_FALSE(e->wait(0));
    EXPECT_FALSE(e->wait(100));
    delete e;
    // 4294967295 is WAIT_FAILED, all 32 bits set, printed unsigned; 6 is ERROR_INVALID_HANDLE, the
    // answer to a wait on a null handle.
    const std::string wait_failed = "event.wait -- WaitForSingleObject() failed. returned value = 4294967295. error = 6.";
    EXPECT_EQ(log.errors(), (std::vector<std::string>{
                                "event.event -- CreateEvent() failed. error = 8.",
                                "event.set -- SetEvent() failed. error = 6.",
                                "event.reset -- ResetEvent() failed. error = 6.",
                                wait_failed,
                                wait_failed,
                                wait_failed,
                                "event.~event -- CloseHandle() failed. error = 6.",
                            }));
}

TEST(event_win, events_made_after_a_failure_work)
{
    capturing_log log;
    installed_log install(&log);
    fail_event_creation(ERROR_NO_SYSTEM_RESOURCES);
    delete new event(false);
    fail_event_creation(0);
    event working(false);
    working.set();
    EXPECT_TRUE(working.wait(0));
    EXPECT_EQ(log.errors().size(), 2u) << "the broken event's creation and its close only";
}

}  // namespace
