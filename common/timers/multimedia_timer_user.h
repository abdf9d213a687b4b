#pragma once

#include <cstdint>

#include "common/common_api.h"

class multimedia_timer_service;

// Base of an object that wants a periodic tick from a multimedia_timer_service. The
// owner calls timer_stop before the object is destroyed or started again; the
// destructor does not unsubscribe, since the service may already be gone by then.
class VARNEL_COMMON_API multimedia_timer_user {
public:
    explicit multimedia_timer_user(multimedia_timer_service* timer_service);
    virtual ~multimedia_timer_user();

    multimedia_timer_user(const multimedia_timer_user&) = delete;
    multimedia_timer_user& operator=(const multimedia_timer_user&) = delete;

    // Called on the group's thread once per period. It may start and stop timers, its
    // own too, but must not destroy the service.
    virtual void multimedia_timer_proc() = 0;

    // False without a service or with an interval of 0; otherwise what subscribe says.
    bool timer_start(std::uint32_t interval_ms);
    // Once it returns, multimedia_timer_proc is neither running nor called again (unless
    // called from that very callback, which then simply returns to its tick).
    void timer_stop();

    // The link of the group list that holds this user; only the service uses it, under
    // its own lock.
    multimedia_timer_user* get_next_user() const;
    void set_next_user(multimedia_timer_user* next);

private:
    multimedia_timer_service* service;
    multimedia_timer_user* next_user;
};
