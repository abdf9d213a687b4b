#pragma once

#include <cstdint>
#include <vector>

#include "common/threading/event.h"
#include "common/threading/mutex.h"
#include "common/timers/i_threaded_timer_user.h"
#include "common/timers/threaded_timer.h"

class multimedia_timer_user;

// One group of multimedia_timer_service: users of one period, called newest first on
// the group's own threaded_timer thread. Internal to the common library.
//
// The tick takes no service lock, so a user's callback may stop another group's user.
// It takes the group's list_lock only between two callbacks: to copy the list, and to
// mark which user it is calling. remove_user drops the user from that copy, and whoever
// removed the user that is being called waits for that callback to end outside the
// service lock, counted in `waiters` so that the group outlives the wait.
//
// Lock order: the service's timers_lock, then list_lock. No callback runs under either.
class multimedia_timer : public i_threaded_timer_user {
public:
    explicit multimedia_timer(std::uint32_t period_ms);
    ~multimedia_timer() override;

    multimedia_timer(const multimedia_timer&) = delete;
    multimedia_timer& operator=(const multimedia_timer&) = delete;

    void threaded_timer_proc(threaded_timer* ticked) override;

    // The rest runs under the service's timers_lock, except where said.
    void start();
    std::uint32_t get_interval_ms() const;
    std::uint32_t get_user_count() const;
    bool is_empty() const;
    bool contains(multimedia_timer_user* user) const;
    void add_user(multimedia_timer_user* user);
    // True when the user was in the list. must_wait tells that its callback runs on the
    // group's thread right now; the caller then owes a wait_until_not_running.
    bool remove_user(multimedia_timer_user* user, bool& must_wait);
    // The group takes no more users; its remaining users are dropped without being told.
    void retire();
    // True on the group's own thread, which cannot wait for itself to end.
    bool runs_on_calling_thread();

    // Without the service lock.
    void wait_until_not_running(multimedia_timer_user* user);
    // Ends the thread and outwaits every waiter; the group may be deleted afterwards.
    void stop();

private:
    // How long one wait for the group's state lasts before looking again; a set that
    // another waiter's reset swallowed costs at most this much.
    static constexpr std::uint32_t STATE_WAIT_SLICE_MS = 10;

    void wait_for_state_change();

    mutex list_lock;
    event state_changed;
    std::vector<multimedia_timer_user*> tick_users;  // this tick's copy of the list
    multimedia_timer_user* running_user;
    std::uint32_t tick_tid;
    std::uint32_t waiters;

    multimedia_timer_user* first_user;
    std::uint32_t interval_ms;
    threaded_timer timer;
    std::uint32_t user_count;
};
