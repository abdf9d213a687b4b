/*
 * Forwards start and stop to the service given at construction, passing this object as the user,
 * and stores the link through which a group chains its users.
 */
#include "common/timers/multimedia_timer_user.h"

#include "common/timers/multimedia_timer_service.h"

multimedia_timer_user::multimedia_timer_user(multimedia_timer_service* timer_service)
    : service(timer_service), next_user(nullptr)
{
}

multimedia_timer_user::~multimedia_timer_user()
{
    service = nullptr;
    next_user = nullptr;
}

bool multimedia_timer_user::timer_start(std::uint32_t interval_ms)
{
    if (service == nullptr || interval_ms == 0) return false;
    return service->subscribe(interval_ms, this);
}

void multimedia_timer_user::timer_stop()
{
    // Stopping a user that is in no group removes nothing, so an unmatched call is allowed.
    if (service != nullptr) service->unsubscribe(this);
}

multimedia_timer_user* multimedia_timer_user::get_next_user() const { return next_user; }

void multimedia_timer_user::set_next_user(multimedia_timer_user* next) { next_user = next; }
