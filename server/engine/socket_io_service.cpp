#include "server/engine/socket_io_service.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "common/log/log_guard.h"
#include "server/engine/rtp_media_stream.h"
#include "server/engine/socket_waiter.h"
#include "server/net/net_socket.h"

namespace {

// Datagrams read from one socket before the others get their turn.
constexpr int BURST_PER_SOCKET = 64;

}  // namespace

class socket_io_service_impl {
public:
    std::mutex control_lock;  // start against stop

    std::mutex lock;  // guards everything down to worker_id
    std::condition_variable cycle_done;
    std::vector<rtp_media_stream*> streams;
    bool stopping = false;
    bool in_cycle = false;    // the thread waits on or reads from a snapshot of streams
    std::uint64_t cycle = 0;  // counts finished cycles
    std::thread::id worker_id;

    std::atomic<bool> running{false};
    std::thread worker;
    socket_waiter waiter;

    bool still_attached(rtp_media_stream* stream)
    {
        std::lock_guard<std::mutex> guard(lock);
        return std::find(streams.begin(), streams.end(), stream) != streams.end();
    }

    void end_cycle()
    {
        in_cycle = false;
        ++cycle;
        cycle_done.notify_all();
    }

    void run();
};

void socket_io_service_impl::run()
{
    std::vector<rtp_media_stream*> targets;
    std::vector<std::intptr_t> handles;
    std::vector<char> ready;
    std::vector<std::uint8_t> buffer(net_socket::MAX_DATAGRAM + 1);
    for (;;) {
        {
            std::lock_guard<std::mutex> guard(lock);
            end_cycle();
            if (stopping) return;
            targets = streams;
            in_cycle = true;
        }
        handles.clear();
        for (rtp_media_stream* stream : targets) handles.push_back(socket_io_service::socket_of(stream)->native_handle());
        if (!waiter.wait(handles, ready)) {
            // Keeps a lasting failure from spinning the processor.
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            continue;
        }
        for (std::size_t i = 0; i < targets.size(); ++i) {
            if (ready[i] == 0) continue;
            rtp_media_stream* stream = targets[i];
            for (int n = 0; n < BURST_PER_SOCKET; ++n) {
                // A handler on this thread may have destroyed its own stream.
                if (!still_attached(stream)) break;
                socket_address source;
                const std::uint32_t length = socket_io_service::socket_of(stream)->receive_from(
                    buffer.data(), static_cast<std::uint32_t>(buffer.size()), &source, 0);
                if (length == 0) break;
                // An exception escaping this thread would end the host process.
                try {
                    socket_io_service::deliver(stream, buffer.data(), length, &source);
                } catch (...) {
                    if (i_log* log = general_log()) log->error("socket_io_service.run -- packet handler failed");
                }
            }
        }
    }
}

socket_io_service::socket_io_service() : impl(new socket_io_service_impl) {}

socket_io_service::~socket_io_service()
{
    stop();
    {
        std::lock_guard<std::mutex> guard(impl->lock);
        for (rtp_media_stream* stream : impl->streams) cut_off(stream);
        impl->streams.clear();
    }
    delete impl;
}

bool socket_io_service::start()
{
    std::lock_guard<std::mutex> control(impl->control_lock);
    if (impl->running) return true;
    if (!impl->waiter.is_usable()) {
        if (i_log* log = general_log()) log->error("socket_io_service.start -- no wake-up channel");
        return false;
    }
    // Held until the id is known, so the new thread's first cycle sees it.
    std::lock_guard<std::mutex> guard(impl->lock);
    impl->stopping = false;
    try {
        impl->worker = std::thread([this] { impl->run(); });
    } catch (const std::system_error& failure) {
        if (i_log* log = general_log())
            log->error("socket_io_service.start -- thread creation failed. error = %d.", failure.code().value());
        return false;
    }
    impl->worker_id = impl->worker.get_id();
    impl->running = true;
    return true;
}

void socket_io_service::stop()
{
    std::lock_guard<std::mutex> control(impl->control_lock);
    if (!impl->running) return;
    {
        std::lock_guard<std::mutex> guard(impl->lock);
        if (std::this_thread::get_id() == impl->worker_id) return;
        impl->stopping = true;
    }
    impl->waiter.wake();
    impl->worker.join();
    std::lock_guard<std::mutex> guard(impl->lock);
    impl->worker_id = std::thread::id();
    impl->stopping = false;
    impl->running = false;
}

bool socket_io_service::is_running() const { return impl->running; }

bool socket_io_service::attach(rtp_media_stream* stream)
{
    if (stream == nullptr || !impl->waiter.is_usable()) return false;
    {
        std::lock_guard<std::mutex> guard(impl->lock);
        if (std::find(impl->streams.begin(), impl->streams.end(), stream) == impl->streams.end())
            impl->streams.push_back(stream);
    }
    impl->waiter.wake();  // so the thread waits on the new socket too
    return true;
}

void socket_io_service::detach(rtp_media_stream* stream)
{
    std::unique_lock<std::mutex> guard(impl->lock);
    impl->streams.erase(std::remove(impl->streams.begin(), impl->streams.end(), stream), impl->streams.end());
    if (!impl->in_cycle || std::this_thread::get_id() == impl->worker_id) return;
    // The thread may be waiting on the stream's socket or delivering to it: let it finish
    // that cycle, after which it no longer knows the stream.
    const std::uint64_t seen = impl->cycle;
    impl->waiter.wake();
    impl->cycle_done.wait(guard, [&] { return impl->cycle != seen; });
}

const net_socket* socket_io_service::socket_of(rtp_media_stream* stream) { return stream->get_socket(); }

void socket_io_service::deliver(rtp_media_stream* stream, const void* data, std::uint32_t length,
                                const socket_address* source)
{
    stream->datagram_received(data, length, source);
}

void socket_io_service::cut_off(rtp_media_stream* stream) { stream->io_service_destroyed(); }
