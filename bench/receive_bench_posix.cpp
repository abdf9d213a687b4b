// The system side of receive_bench on Linux, the floor among it: epoll and recvmmsg.
#include "bench/receive_bench_platform.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <netinet/in.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <dirent.h>
#include <fstream>
#include <string>

#include <atomic>
#include <thread>

#include "server/engine/g711_alaw_codec.h"
#include "server/engine/g711_ulaw_codec.h"
#include "server/net/net_socket.h"

namespace {

double seconds_of(clockid_t clock)
{
    timespec now{};
    clock_gettime(clock, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

sockaddr_in native_of(const socket_address& address)
{
    sockaddr_in native{};
    native.sin_family = AF_INET;
    native.sin_port = htons(address.get_port());
    std::memcpy(&native.sin_addr, address.get_address().get_bytes(), 4);
    return native;
}

constexpr std::uint32_t BATCH = 32;
constexpr std::uint32_t SLOT = 2048;
constexpr int EVENTS = 256;

}  // namespace

double process_cpu_seconds() { return seconds_of(CLOCK_PROCESS_CPUTIME_ID); }

double thread_cpu_seconds() { return seconds_of(CLOCK_THREAD_CPUTIME_ID); }

std::vector<long> thread_ids()
{
    std::vector<long> ids;
    DIR* tasks = opendir("/proc/self/task");
    if (tasks == nullptr) return ids;
    while (const dirent* entry = readdir(tasks)) {
        if (entry->d_name[0] != '.') ids.push_back(std::strtol(entry->d_name, nullptr, 10));
    }
    closedir(tasks);
    return ids;
}

// The first field of schedstat: nanoseconds on a processor, to the nanosecond.
double thread_cpu_seconds_of(long id)
{
    std::ifstream stat("/proc/self/task/" + std::to_string(id) + "/schedstat");
    unsigned long long nanoseconds = 0;
    stat >> nanoseconds;
    return static_cast<double>(nanoseconds) * 1e-9;
}

std::uint64_t thread_wakeups_of(long id)
{
    std::ifstream status("/proc/self/task/" + std::to_string(id) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("voluntary_ctxt_switches:", 0) == 0) return std::strtoull(line.c_str() + 24, nullptr, 10);
    }
    return 0;
}

std::uint64_t raise_open_file_limit(std::uint64_t wanted)
{
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return 0;
    if (limit.rlim_cur < wanted) {
        limit.rlim_cur = limit.rlim_max == RLIM_INFINITY || limit.rlim_max > wanted ? wanted : limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
        getrlimit(RLIMIT_NOFILE, &limit);
    }
    return limit.rlim_cur;
}

std::uint32_t send_datagrams(std::intptr_t socket_handle, const outgoing_datagram* datagrams, std::uint32_t count)
{
    mmsghdr messages[64];
    iovec parts[64];
    sockaddr_in targets[64];
    std::uint32_t sent = 0;
    while (sent < count) {
        const std::uint32_t n = count - sent < 64 ? count - sent : 64;
        for (std::uint32_t i = 0; i < n; ++i) {
            const outgoing_datagram& d = datagrams[sent + i];
            targets[i] = native_of(*d.to);
            parts[i] = iovec{const_cast<std::uint8_t*>(d.data), d.length};
            std::memset(&messages[i], 0, sizeof(messages[i]));
            messages[i].msg_hdr.msg_name = &targets[i];
            messages[i].msg_hdr.msg_namelen = sizeof(targets[i]);
            messages[i].msg_hdr.msg_iov = &parts[i];
            messages[i].msg_hdr.msg_iovlen = 1;
        }
        const int done = ::sendmmsg(static_cast<int>(socket_handle), messages, n, 0);
        if (done <= 0) {
            if (done < 0 && errno == EINTR) continue;
            break;
        }
        sent += static_cast<std::uint32_t>(done);
    }
    return sent;
}

struct receive_floor::state {
    struct stream {
        int fd = -1;
        socket_address target;
        std::unique_ptr<std::uint8_t[]> buffer;
        std::uint32_t capacity = 0;
        std::uint32_t filled = 0;
        std::atomic<std::uint64_t> received{0};
    };
    std::vector<std::unique_ptr<stream>> streams;
    std::vector<int> sets;
    std::vector<std::thread> threads;
    std::atomic<bool> stopping{false};
    std::int16_t ulaw[256];
    std::int16_t alaw[256];

    void serve(int set);
    void take(stream& s, const std::uint8_t* d, std::uint32_t length);
};

bool receive_floor::available() { return true; }

receive_floor::receive_floor() : s(new state)
{
    for (int code = 0; code < 256; ++code) {
        s->ulaw[code] = g711_ulaw_codec::decode_sample(static_cast<std::uint8_t>(code));
        s->alaw[code] = g711_alaw_codec::decode_sample(static_cast<std::uint8_t>(code));
    }
}

receive_floor::~receive_floor()
{
    stop();
    for (auto& stream : s->streams) ::close(stream->fd);
    for (int set : s->sets) ::close(set);
}

bool receive_floor::open(const socket_address& local, std::uint32_t count, std::uint32_t thread_count,
                         std::uint32_t buffer_bytes)
{
    for (std::uint32_t t = 0; t < thread_count; ++t) s->sets.push_back(::epoll_create1(EPOLL_CLOEXEC));
    for (std::uint32_t i = 0; i < count; ++i) {
        auto stream = std::make_unique<state::stream>();
        stream->fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
        if (stream->fd < 0) return false;
        // The buffer a collecting stream's socket asks for.
        const int receive_buffer = static_cast<int>(net_socket::RECEIVE_BUFFER_BYTES);
        if (setsockopt(stream->fd, SOL_SOCKET, SO_RCVBUFFORCE, &receive_buffer, sizeof(receive_buffer)) != 0)
            setsockopt(stream->fd, SOL_SOCKET, SO_RCVBUF, &receive_buffer, sizeof(receive_buffer));
        sockaddr_in address = native_of(local);
        socklen_t size = sizeof(address);
        if (::bind(stream->fd, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
            getsockname(stream->fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
            ::close(stream->fd);
            return false;
        }
        stream->target = socket_address(&local.get_address(), ntohs(address.sin_port));
        stream->buffer.reset(new std::uint8_t[buffer_bytes]);
        stream->capacity = buffer_bytes;
        // Edge-triggered, as the engine's: each socket is reported once per arrival.
        epoll_event event{};
        event.events = EPOLLIN | EPOLLET;
        event.data.ptr = stream.get();
        if (::epoll_ctl(s->sets[i % thread_count], EPOLL_CTL_ADD, stream->fd, &event) != 0) {
            ::close(stream->fd);
            return false;
        }
        s->streams.push_back(std::move(stream));
    }
    return true;
}

void receive_floor::start()
{
    for (int set : s->sets) s->threads.emplace_back([this, set] { s->serve(set); });
}

void receive_floor::stop()
{
    s->stopping = true;
    for (std::thread& t : s->threads) t.join();
    s->threads.clear();
}

socket_address receive_floor::target(std::uint32_t index) const { return s->streams[index]->target; }

std::uint64_t receive_floor::received(std::uint32_t index) const { return s->streams[index]->received; }

void receive_floor::state::serve(int set)
{
    epoll_event events[EVENTS];
    mmsghdr messages[BATCH];
    iovec parts[BATCH];
    sockaddr_in sources[BATCH];
    std::unique_ptr<std::uint8_t[]> slots(new std::uint8_t[BATCH * SLOT]);
    for (std::uint32_t i = 0; i < BATCH; ++i) {
        parts[i] = iovec{slots.get() + i * SLOT, SLOT};
        std::memset(&messages[i].msg_hdr, 0, sizeof(msghdr));
        messages[i].msg_hdr.msg_name = &sources[i];
        messages[i].msg_hdr.msg_iov = &parts[i];
        messages[i].msg_hdr.msg_iovlen = 1;
    }
    while (!stopping.load(std::memory_order_relaxed)) {
        const int ready = ::epoll_wait(set, events, EVENTS, 50);
        for (int e = 0; e < ready; ++e) {
            stream& st = *static_cast<stream*>(events[e].data.ptr);
            // Until the socket holds no more: the edge comes again only with the next arrival.
            int count = 0;
            do {
                // The system changes only the headers it fills (and looks at the next).
                for (int i = 0; i <= count && i < static_cast<int>(BATCH); ++i) {
                    messages[i].msg_hdr.msg_namelen = sizeof(sources[i]);
                    messages[i].msg_hdr.msg_flags = 0;
                }
                count = ::recvmmsg(st.fd, messages, BATCH, MSG_DONTWAIT, nullptr);
                for (int i = 0; i < count; ++i) take(st, slots.get() + i * SLOT, messages[i].msg_len);
            } while (count == static_cast<int>(BATCH));
        }
    }
}

void receive_floor::state::take(stream& st, const std::uint8_t* d, std::uint32_t length)
{
    if (length < 12 || (d[0] >> 6) != 2) return;
    std::uint32_t offset = 12 + 4u * (d[0] & 0x0f);
    if ((d[0] & 0x10) != 0) {
        if (length < offset + 4) return;
        offset += 4 + 4u * (static_cast<std::uint32_t>(d[offset + 2]) << 8 | d[offset + 3]);
    }
    if (length < offset) return;
    const std::uint8_t type = d[1] & 0x7f;
    if (type != 0 && type != 8) return;
    const std::int16_t* table = type == 0 ? ulaw : alaw;
    std::int16_t pcm[4096];
    const std::uint32_t samples = length - offset < 4096 ? length - offset : 4096;
    for (std::uint32_t i = 0; i < samples; ++i) pcm[i] = table[d[offset + i]];
    const std::uint32_t bytes = samples * 2;
    if (st.capacity - st.filled >= bytes) {
        std::memcpy(st.buffer.get() + st.filled, pcm, bytes);
        st.filled += bytes;
    }
    st.received.store(st.received.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
}
