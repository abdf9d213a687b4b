#include "common/timers/multimedia_timer.h"

#include <algorithm>

#include "common/threading/scoped_lock.h"
#include "common/threading/thread.h"
#include "common/timers/multimedia_timer_user.h"

multimedia_timer::multimedia_timer(std::uint32_t period_ms)
    : state_changed(false),
      running_user(nullptr),
      tick_tid(0),
      waiters(0),
      first_user(nullptr),
      interval_ms(period_ms),
      user_count(0)
{
}

multimedia_timer::~multimedia_timer()
{
    // Stopped first: the tick reads the list until its thread has ended.
    stop();
    user_count = 0;
    first_user = nullptr;
    interval_ms = 0;
}

void multimedia_timer::start()
{
    timer.start(this, static_cast<std::int32_t>(interval_ms), false);
}

void multimedia_timer::threaded_timer_proc(threaded_timer* ticked)
{
    if (ticked == nullptr) return;
    {
        scoped_lock hold(list_lock);
        tick_tid = thread::current_get_tid();
        tick_users.clear();
        for (multimedia_timer_user* user = first_user; user != nullptr; user = user->get_next_user()) {
            tick_users.push_back(user);
        }
    }
    for (std::size_t i = 0;; ++i) {
        multimedia_timer_user* user = nullptr;
        {
            scoped_lock hold(list_lock);
            if (i >= tick_users.size()) break;
            user = tick_users[i];
            if (user == nullptr) continue;  // removed during this tick
            running_user = user;
        }
        user->multimedia_timer_proc();
        scoped_lock hold(list_lock);
        running_user = nullptr;
        if (waiters > 0) state_changed.set();
    }
}

std::uint32_t multimedia_timer::get_interval_ms() const { return interval_ms; }

std::uint32_t multimedia_timer::get_user_count() const { return user_count; }

bool multimedia_timer::is_empty() const { return first_user == nullptr && user_count == 0; }

bool multimedia_timer::contains(multimedia_timer_user* user) const
{
    // Links change only under the service lock, which the caller holds.
    for (multimedia_timer_user* u = first_user; u != nullptr; u = u->get_next_user()) {
        if (u == user) return true;
    }
    return false;
}

void multimedia_timer::add_user(multimedia_timer_user* user)
{
    scoped_lock hold(list_lock);
    user->set_next_user(first_user);
    first_user = user;
    ++user_count;
}

bool multimedia_timer::remove_user(multimedia_timer_user* user, bool& must_wait)
{
    must_wait = false;
    scoped_lock hold(list_lock);
    multimedia_timer_user* previous = nullptr;
    multimedia_timer_user* current = first_user;
    while (current != nullptr && current != user) {
        previous = current;
        current = current->get_next_user();
    }
    if (current == nullptr) return false;

    // The removed user keeps its own link; the tick walks its copy, not the links.
    if (previous != nullptr) {
        previous->set_next_user(user->get_next_user());
    } else {
        first_user = user->get_next_user();
    }
    --user_count;
    std::replace(tick_users.begin(), tick_users.end(), user, static_cast<multimedia_timer_user*>(nullptr));
    // On the group's own thread the running callback is the caller itself.
    if (running_user == user && tick_tid != thread::current_get_tid()) {
        must_wait = true;
        ++waiters;
    }
    return true;
}

void multimedia_timer::retire()
{
    scoped_lock hold(list_lock);
    first_user = nullptr;
    user_count = 0;
    interval_ms = 0;
    std::fill(tick_users.begin(), tick_users.end(), nullptr);
}

bool multimedia_timer::runs_on_calling_thread()
{
    scoped_lock hold(list_lock);
    return tick_tid != 0 && tick_tid == thread::current_get_tid();
}

void multimedia_timer::wait_for_state_change()
{
    // Called and returning with list_lock held once; the reset happens under the lock,
    // so a set made after this look is not lost.
    state_changed.reset();
    list_lock.unlock();
    state_changed.wait(STATE_WAIT_SLICE_MS);
    list_lock.lock();
}

void multimedia_timer::wait_until_not_running(multimedia_timer_user* user)
{
    list_lock.lock();
    while (running_user == user) wait_for_state_change();
    --waiters;
    state_changed.set();  // stop may be outwaiting the waiters
    list_lock.unlock();
}

void multimedia_timer::stop()
{
    timer.stop();
    list_lock.lock();
    while (waiters > 0) wait_for_state_change();
    list_lock.unlock();
}
