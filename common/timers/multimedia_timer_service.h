#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/common_api.h"
#include "common/threading/mutex.h"

class multimedia_timer;
class multimedia_timer_user;

// Gives many users a periodic tick. Users of one period share a group, that is one
// thread, up to period / TIME_FOR_ONE_MEMBER users; within a group the newest user is
// called first. The last user to leave a group ends its thread.
//
// subscribe, unsubscribe and clear may be called from any thread, a user's callback
// too. A group cannot end its own thread: emptied or cleared from its own callback, it
// idles until a later unsubscribe or clear from another thread ends it. The destructor
// must not run in a callback.
class VARNEL_COMMON_API multimedia_timer_service {
public:
    multimedia_timer_service();
    virtual ~multimedia_timer_service();

    multimedia_timer_service(const multimedia_timer_service&) = delete;
    multimedia_timer_service& operator=(const multimedia_timer_service&) = delete;

    // False for a null user, an interval of 0 or above 2147483647 ms, or a user that is
    // already subscribed.
    bool subscribe(std::uint32_t interval_ms, multimedia_timer_user* user);
    // Once it returns the user's callback is neither running nor called again.
    void unsubscribe(multimedia_timer_user* user);
    // Drops every user without telling them and ends every group's thread.
    void clear();

    // Number of groups, hence of timer threads.
    std::size_t get_group_count();

private:
    // Each user's tick is budgeted this many milliseconds of the period.
    static constexpr std::uint32_t TIME_FOR_ONE_MEMBER = 2;

    std::vector<multimedia_timer*> timers;
    mutex timers_lock;
};
