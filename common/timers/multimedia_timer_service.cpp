#include "common/timers/multimedia_timer_service.h"

#include <memory>

#include "common/threading/scoped_lock.h"
#include "common/timers/multimedia_timer.h"
#include "common/timers/multimedia_timer_user.h"

namespace {

// threaded_timer takes a signed period; a longer one would never tick.
constexpr std::uint32_t LONGEST_INTERVAL_MS = 0x7FFFFFFFu;

// Outside the service lock: a callback still running may be waiting for it.
void stop_and_delete(std::vector<multimedia_timer*>& groups)
{
    for (multimedia_timer* group : groups) {
        group->stop();
        delete group;
    }
    groups.clear();
}

}  // namespace

multimedia_timer_service::multimedia_timer_service() = default;

multimedia_timer_service::~multimedia_timer_service()
{
    // A group whose own callback got here cannot end its thread; it is left idling
    // rather than freed under its own feet.
    clear();
}

bool multimedia_timer_service::subscribe(std::uint32_t interval_ms, multimedia_timer_user* user)
{
    if (user == nullptr || interval_ms == 0 || interval_ms > LONGEST_INTERVAL_MS) return false;
    const std::uint32_t capacity = interval_ms / TIME_FOR_ONE_MEMBER;

    scoped_lock hold(timers_lock);
    // A user has one link: in two lists it would corrupt both.
    for (multimedia_timer* group : timers) {
        if (group->contains(user)) return false;
    }
    for (multimedia_timer* group : timers) {
        if (group->get_interval_ms() == interval_ms && group->get_user_count() < capacity) {
            group->add_user(user);
            return true;
        }
    }
    // Started before the user is linked: its first tick is one period away.
    std::unique_ptr<multimedia_timer> group(new multimedia_timer(interval_ms));
    group->start();
    group->add_user(user);
    timers.push_back(group.get());
    group.release();
    return true;
}

void multimedia_timer_service::unsubscribe(multimedia_timer_user* user)
{
    if (user == nullptr) return;

    std::vector<multimedia_timer*> emptied;
    multimedia_timer* running_in = nullptr;
    {
        scoped_lock hold(timers_lock);
        emptied.reserve(timers.size());
        for (std::size_t i = 0; i < timers.size();) {
            multimedia_timer* group = timers[i];
            bool must_wait = false;
            if (group->remove_user(user, must_wait) && must_wait) running_in = group;
            // Also catches a group emptied from its own thread earlier, left then.
            if (group->is_empty()) {
                group->retire();
                if (!group->runs_on_calling_thread()) {
                    emptied.push_back(group);
                    timers.erase(timers.begin() + static_cast<std::ptrdiff_t>(i));
                    continue;
                }
            }
            ++i;
        }
    }
    // Outside the lock: the callback waited for may itself be taking it.
    if (running_in != nullptr) running_in->wait_until_not_running(user);
    stop_and_delete(emptied);
}

void multimedia_timer_service::clear()
{
    std::vector<multimedia_timer*> dropped;
    {
        scoped_lock hold(timers_lock);
        std::vector<multimedia_timer*> kept;
        dropped.reserve(timers.size());
        for (multimedia_timer* group : timers) {
            group->retire();
            if (group->runs_on_calling_thread()) {
                kept.push_back(group);
            } else {
                dropped.push_back(group);
            }
        }
        timers.swap(kept);
    }
    stop_and_delete(dropped);
}

std::size_t multimedia_timer_service::get_group_count()
{
    scoped_lock hold(timers_lock);
    return timers.size();
}
