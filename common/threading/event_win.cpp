#include "common/threading/event_impl.h"

#include <windows.h>

// The handle stays null when creation failed; every later call then fails on it as
// the system fails a null handle, with its own error code.
struct event_impl::os_event {
    HANDLE handle = nullptr;
};

namespace {

bool succeeded(BOOL result, unsigned& error)
{
    if (result) return true;
    error = GetLastError();
    return false;
}

}  // namespace

event_impl::event_impl() : os(new os_event) {}

event_impl::~event_impl()
{
    if (os->handle != nullptr) CloseHandle(os->handle);
    delete os;
}

bool event_impl::create(bool auto_reset, unsigned& error)
{
    // Unnamed, default security, not signalled.
    os->handle = CreateEventW(nullptr, auto_reset ? FALSE : TRUE, FALSE, nullptr);
    if (os->handle != nullptr) return true;
    error = GetLastError();
    return false;
}

bool event_impl::close(unsigned& error)
{
    const HANDLE handle = os->handle;
    os->handle = nullptr;
    return succeeded(CloseHandle(handle), error);
}

bool event_impl::set(unsigned& error) { return succeeded(SetEvent(os->handle), error); }

bool event_impl::reset(unsigned& error) { return succeeded(ResetEvent(os->handle), error); }

event_impl::e_wait_result event_impl::wait(std::uint32_t milliseconds, unsigned& returned, unsigned& error)
{
    const DWORD result = WaitForSingleObject(os->handle, milliseconds);
    if (result == WAIT_OBJECT_0) return wait_signalled;
    if (result == WAIT_TIMEOUT) return wait_timed_out;
    // Also an abandoned wait, which an event never gives, counts as failed.
    returned = result;
    error = GetLastError();
    return wait_failed;
}
