// The receive side at scale: collecting streams made by create_voxsift_stream on one or more
// io services, each fed 20 ms PCMU packets at a steady rate by sender threads over loopback,
// and beside them in the same run the floor of receive_bench_platform.h over as many sockets.
// For each it prints the receiving threads' CPU per packet (the process's CPU less the
// senders' own, over a window after a warm-up), their share of a core, the packets sent and
// the packets lost (sent, never taken).
//
//   receive_bench                      the rows of the README: 5,000 streams against the floor
//                                      (three rounds each, in turn), 15,000 on one service and
//                                      the floor, 18,000 on two services
//   receive_bench --streams N [--services K] [--rate R] [--seconds S] [--senders T]
//                 [--local 127.0.0.2] [--only project|floor]
//
// Several processes at once, each with an address of its own (the system's ephemeral ports
// run short past about 28,000 on one address), add up, as two hosts would:
//   receive_bench --streams 15000 --services 2 --local 127.0.0.2 & receive_bench --streams 15000 --services 2 --local 127.0.0.3
#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "analysis/exports/voxsift.h"
#include "bench/receive_bench_platform.h"
#include "server/engine/rtp_media_stream.h"
#include "server/engine/socket_io_service.h"
#include "server/net/ip_address.h"
#include "server/net/net_socket.h"
#include "server/net/socket_address.h"

namespace {

using clock_type = std::chrono::steady_clock;

constexpr std::uint32_t PAYLOAD = 160;  // 20 ms of mu-law
constexpr std::uint32_t PACKET = 12 + PAYLOAD;
constexpr std::uint32_t SLICES = 20;  // each period is sent in this many slices
constexpr std::uint32_t STREAMS_PER_SENDER = 2500;

struct options {
    std::uint32_t streams = 0;  // 0: the suite
    std::uint32_t services = 1;
    std::uint32_t rate = 50;
    std::uint32_t seconds = 5;
    std::uint32_t warmup_ms = 1500;
    std::uint32_t senders = 0;  // 0: one per STREAMS_PER_SENDER
    std::string local = "127.0.0.1";
    std::string only;
};

struct figures {
    double cpu_us_per_packet = 0;
    double core_share = 0;  // of one core, per receiving thread
    double send_rate = 0;   // packets a second, as sent
    double per_wakeup = 0;  // packets taken per wake-up of a receiving thread (0: not known)
    std::uint64_t sent = 0;
    std::uint64_t lost = 0;
};

class receivers {
public:
    virtual ~receivers() = default;
    virtual std::uint32_t count() const = 0;
    virtual std::uint32_t threads() const = 0;
    virtual socket_address target(std::uint32_t index) const = 0;
    virtual std::uint64_t received(std::uint32_t index) const = 0;
    virtual void start() = 0;
    virtual void stop() = 0;

    std::uint64_t received_in_all() const
    {
        std::uint64_t total = 0;
        for (std::uint32_t i = 0; i < count(); ++i) total += received(i);
        return total;
    }
};

// Collecting streams through the stream exports, as a host makes them.
class project_receivers : public receivers {
public:
    ~project_receivers() override
    {
        stop();
        for (rtp_media_stream* stream : streams) {
            voxsift_stream_stop_collect(stream, 0);
            voxsift_stream_get_collected(stream, 0);
            stream->destroy();
            delete stream;
        }
    }
    bool open(const socket_address& local, std::uint32_t count, std::uint32_t service_count, std::uint32_t buffer_bytes)
    {
        for (std::uint32_t k = 0; k < service_count; ++k) {
            services.push_back(std::make_unique<socket_io_service>());
            services.back()->set_default_local_address(&local, false);
        }
        const std::uint8_t g711[] = {0, 8};
        for (std::uint32_t i = 0; i < count; ++i) {
            rtp_media_stream* stream = create_voxsift_stream("bench", services[i % service_count].get());
            if (stream == nullptr) return false;
            streams.push_back(stream);
            stream->set_accepted_payload_types(g711, 2);
            buffers.emplace_back(new unsigned char[buffer_bytes]);
            if (voxsift_stream_start_collect(stream, buffers.back().get(), buffer_bytes) != 1) return false;
        }
        return true;
    }
    std::uint32_t count() const override { return static_cast<std::uint32_t>(streams.size()); }
    std::uint32_t threads() const override { return static_cast<std::uint32_t>(services.size()); }
    socket_address target(std::uint32_t index) const override { return streams[index]->get_local_address(); }
    std::uint64_t received(std::uint32_t index) const override { return streams[index]->get_received_count(); }
    void start() override
    {
        for (auto& service : services) service->start();
    }
    void stop() override
    {
        for (auto& service : services) service->stop();
    }

private:
    std::vector<std::unique_ptr<socket_io_service>> services;
    std::vector<rtp_media_stream*> streams;
    std::vector<std::unique_ptr<unsigned char[]>> buffers;
};

class floor_receivers : public receivers {
public:
    bool open(const socket_address& local, std::uint32_t count, std::uint32_t thread_count, std::uint32_t buffer_bytes)
    {
        streams = count;
        thread_total = thread_count;
        return floor.open(local, count, thread_count, buffer_bytes);
    }
    std::uint32_t count() const override { return streams; }
    std::uint32_t threads() const override { return thread_total; }
    socket_address target(std::uint32_t index) const override { return floor.target(index); }
    std::uint64_t received(std::uint32_t index) const override { return floor.received(index); }
    void start() override { floor.start(); }
    void stop() override { floor.stop(); }

private:
    receive_floor floor;
    std::uint32_t streams = 0;
    std::uint32_t thread_total = 0;
};

// Threads that send each target of the receivers one packet per period, spread over the
// period in slices.
class senders {
public:
    senders(const std::vector<receivers*>& all, std::uint32_t thread_count, std::uint32_t rate,
            const socket_address& local)
        : period(std::chrono::nanoseconds(1000000000LL / rate))
    {
        for (std::uint32_t t = 0; t < thread_count; ++t) shares.push_back(std::make_unique<share>());
        std::uint32_t next = 0;
        for (const receivers* r : all) {
            first_of.push_back(next);
            for (std::uint32_t i = 0; i < r->count(); ++i, ++next) shares[next % thread_count]->targets.push_back(r->target(i));
        }
        const clock_type::time_point start = clock_type::now() + std::chrono::milliseconds(10);
        for (auto& s : shares) {
            s->sent.assign(s->targets.size(), 0);
            s->socket.bind(&local);
            share* one = s.get();
            s->thread = std::thread([this, one, start] { run(*one, start); });
        }
    }
    ~senders() { stop(); }

    // Each thread notes its own CPU time at its next slice; returns their sum.
    double sample_cpu(int epoch)
    {
        requested = epoch;
        double total = 0;
        for (auto& s : shares) {
            while (s->seen.load() != epoch) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            total += s->cpu;
        }
        return total;
    }
    void stop()
    {
        stopping = true;
        for (auto& s : shares) {
            if (s->thread.joinable()) s->thread.join();
        }
    }
    // Packets sent to target index of receiver number r.
    std::uint64_t sent(std::size_t r, std::uint32_t index) const
    {
        const std::uint32_t i = first_of[r] + index;
        return shares[i % shares.size()]->sent[i / shares.size()];
    }

private:
    struct share {
        std::vector<socket_address> targets;
        std::vector<std::uint32_t> sent;
        net_socket socket;
        std::thread thread;
        std::atomic<int> seen{0};
        double cpu = 0;
    };

    void run(share& s, clock_type::time_point start)
    {
        const std::size_t n = s.targets.size();
        std::vector<std::array<std::uint8_t, PACKET>> bytes((n + SLICES - 1) / SLICES + 1);
        std::vector<outgoing_datagram> batch(bytes.size());
        for (auto& b : bytes) {
            b.fill(0);
            b[0] = 0x80;  // version 2, payload type 0
            for (std::uint32_t i = 0; i < PAYLOAD; ++i) b[12 + i] = static_cast<std::uint8_t>(i * 37 + 11);
        }
        for (std::uint64_t round = 0; !stopping.load(std::memory_order_relaxed); ++round) {
            for (std::uint32_t slice = 0; slice < SLICES; ++slice) {
                std::this_thread::sleep_until(start + period * round + period * slice / SLICES);
                if (const int epoch = requested.load(); epoch != s.seen.load()) {
                    s.cpu = thread_cpu_seconds();
                    s.seen = epoch;
                }
                const std::size_t first = n * slice / SLICES, last = n * (slice + 1) / SLICES;
                for (std::size_t i = first; i < last; ++i) {
                    std::array<std::uint8_t, PACKET>& b = bytes[i - first];
                    const std::uint32_t sequence = s.sent[i] + 1;
                    const std::uint32_t timestamp = sequence * PAYLOAD;
                    const std::uint32_t ssrc = 0x10000 + static_cast<std::uint32_t>(i);
                    const std::uint8_t header[10] = {
                        static_cast<std::uint8_t>(sequence >> 8),  static_cast<std::uint8_t>(sequence),
                        static_cast<std::uint8_t>(timestamp >> 24), static_cast<std::uint8_t>(timestamp >> 16),
                        static_cast<std::uint8_t>(timestamp >> 8),  static_cast<std::uint8_t>(timestamp),
                        static_cast<std::uint8_t>(ssrc >> 24),      static_cast<std::uint8_t>(ssrc >> 16),
                        static_cast<std::uint8_t>(ssrc >> 8),       static_cast<std::uint8_t>(ssrc)};
                    std::memcpy(b.data() + 2, header, sizeof(header));
                    batch[i - first] = outgoing_datagram{b.data(), PACKET, &s.targets[i]};
                }
                const std::uint32_t count = static_cast<std::uint32_t>(last - first);
                const std::uint32_t went = send_datagrams(s.socket.native_handle(), batch.data(), count);
                for (std::uint32_t j = 0; j < went; ++j) ++s.sent[first + j];
            }
        }
    }

    const clock_type::duration period;
    std::vector<std::unique_ptr<share>> shares;
    std::vector<std::uint32_t> first_of;
    std::atomic<bool> stopping{false};
    std::atomic<int> requested{0};
};

double seconds_between(clock_type::time_point a, clock_type::time_point b)
{
    return std::chrono::duration<double>(b - a).count();
}

// The threads that appeared while work ran.
template <class Work>
std::vector<long> threads_started_by(Work&& work)
{
    const std::vector<long> before = thread_ids();
    work();
    std::vector<long> started;
    for (long id : thread_ids()) {
        if (std::find(before.begin(), before.end(), id) == before.end()) started.push_back(id);
    }
    return started;
}

double cpu_of(const std::vector<long>& ids)
{
    double total = 0;
    for (long id : ids) total += thread_cpu_seconds_of(id);
    return total;
}

std::uint64_t wakeups_of(const std::vector<long>& ids)
{
    std::uint64_t total = 0;
    for (long id : ids) total += thread_wakeups_of(id);
    return total;
}

// The receivers run at once, fed by the same senders, so a busy machine slows them alike.
// Each one's CPU is that of its own threads where the system tells it, else (one receiver
// only) the process's less the senders'.
std::vector<figures> measure(const std::vector<receivers*>& all, const options& o, const socket_address& local)
{
    std::uint32_t targets = 0;
    for (const receivers* r : all) targets += r->count();
    const std::uint32_t sender_count =
        o.senders != 0 ? o.senders : std::max<std::uint32_t>(1, (targets + STREAMS_PER_SENDER - 1) / STREAMS_PER_SENDER);
    std::vector<std::vector<long>> ids;
    for (receivers* r : all) ids.push_back(threads_started_by([r] { r->start(); }));
    const bool per_thread = !ids.front().empty();
    senders s(all, sender_count, o.rate, local);
    std::this_thread::sleep_for(std::chrono::milliseconds(o.warmup_ms));

    const auto sample = [&](int epoch, std::vector<double>& cpu, std::vector<std::uint64_t>& received,
                            std::vector<std::uint64_t>& wakeups) {
        const double sending = s.sample_cpu(epoch);
        const double process = process_cpu_seconds();
        for (std::size_t k = 0; k < all.size(); ++k) {
            cpu.push_back(per_thread ? cpu_of(ids[k]) : process - sending);
            received.push_back(all[k]->received_in_all());
            wakeups.push_back(wakeups_of(ids[k]));
        }
    };
    std::vector<double> cpu_before, cpu_after;
    std::vector<std::uint64_t> received_before, received_after, wakeups_before, wakeups_after;
    sample(1, cpu_before, received_before, wakeups_before);
    const clock_type::time_point begin = clock_type::now();
    std::this_thread::sleep_for(std::chrono::seconds(o.seconds));
    sample(2, cpu_after, received_after, wakeups_after);
    const double elapsed = seconds_between(begin, clock_type::now());
    s.stop();
    // What is on its way arrives.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));

    std::vector<figures> results;
    for (std::size_t k = 0; k < all.size(); ++k) {
        figures f;
        const double receiving = cpu_after[k] - cpu_before[k];
        const double packets = static_cast<double>(received_after[k] - received_before[k]);
        f.cpu_us_per_packet = packets > 0 ? receiving / packets * 1e6 : 0;
        f.core_share = receiving / elapsed / all[k]->threads();
        f.send_rate = packets / elapsed;
        const std::uint64_t woken = wakeups_after[k] - wakeups_before[k];
        f.per_wakeup = woken != 0 ? packets / static_cast<double>(woken) : 0;
        for (std::uint32_t i = 0; i < all[k]->count(); ++i) {
            const std::uint64_t sent = s.sent(k, i);
            const std::uint64_t received = all[k]->received(i);
            f.sent += sent;
            if (sent > received) f.lost += sent - received;
        }
        all[k]->stop();
        results.push_back(f);
    }
    return results;
}

void print(const char* what, const options& o, const figures& f)
{
    std::printf("%-7s %6u streams on %u thread%s at %u/s: %.3f us CPU a packet, %.1f %% of a core per thread, "
                "%.0f packets/s taken, %.1f a wake-up, %llu sent, %llu lost\n",
                what, o.streams, o.services, o.services == 1 ? "" : "s", o.rate, f.cpu_us_per_packet, 100 * f.core_share,
                f.send_rate, f.per_wakeup, static_cast<unsigned long long>(f.sent), static_cast<unsigned long long>(f.lost));
    std::fflush(stdout);
}

std::uint32_t buffer_bytes_of(const options& o)
{
    // Room for the whole run, so no buffer fills while it is measured.
    return (o.warmup_ms / 1000 + o.seconds + 3) * 16000;
}

socket_address local_of(const options& o)
{
    const ip_address ip(o.local.c_str());
    return socket_address(&ip, 0);
}

// The project's streams alone, the floor's sockets alone, or both at once; false when they
// could not be made.
bool run(const options& o, bool with_project, bool with_floor, std::vector<figures>* out = nullptr)
{
    const socket_address local = local_of(o);
    project_receivers project;
    floor_receivers floor;
    std::vector<receivers*> all;
    std::vector<const char*> names;
    if (with_project) {
        if (!project.open(local, o.streams, o.services, buffer_bytes_of(o))) {
            std::fprintf(stderr, "receive_bench: could not make %u collecting streams on %s\n", o.streams, o.local.c_str());
            return false;
        }
        all.push_back(&project);
        names.push_back("project");
    }
    if (with_floor) {
        if (!receive_floor::available()) {
            std::printf("floor   (none on this system)\n");
        } else if (!floor.open(local, o.streams, o.services, buffer_bytes_of(o))) {
            std::fprintf(stderr, "receive_bench: could not make %u floor sockets on %s\n", o.streams, o.local.c_str());
            return false;
        } else {
            all.push_back(&floor);
            names.push_back("floor");
        }
    }
    if (all.empty()) return false;
    const std::vector<figures> results = measure(all, o, local);
    for (std::size_t k = 0; k < results.size(); ++k) print(names[k], o, results[k]);
    if (out != nullptr) *out = results;
    return true;
}

// Project and floor at once, rounds times; the ratio of their CPU per packet each round.
void compare(const options& o, std::uint32_t rounds)
{
    std::vector<double> ratios;
    for (std::uint32_t round = 0; round < rounds; ++round) {
        std::vector<figures> f;
        if (!run(o, true, true, &f) || f.size() != 2) return;
        ratios.push_back(f[0].cpu_us_per_packet / f[1].cpu_us_per_packet);
        std::printf("ratio   %.2f\n", ratios.back());
    }
    std::sort(ratios.begin(), ratios.end());
    if (rounds > 1) std::printf("ratio   %.2f to %.2f, median %.2f\n", ratios.front(), ratios.back(), ratios[ratios.size() / 2]);
}

bool parse(int argc, char** argv, options& o)
{
    for (int i = 1; i < argc; ++i) {
        const std::string name = argv[i];
        if (i + 1 >= argc) return false;
        const std::string value = argv[++i];
        const auto number = [&] { return static_cast<std::uint32_t>(std::strtoul(value.c_str(), nullptr, 10)); };
        if (name == "--streams") o.streams = number();
        else if (name == "--services") o.services = std::max<std::uint32_t>(1, number());
        else if (name == "--rate") o.rate = std::max<std::uint32_t>(1, number());
        else if (name == "--seconds") o.seconds = std::max<std::uint32_t>(1, number());
        else if (name == "--senders") o.senders = number();
        else if (name == "--local") o.local = value;
        else if (name == "--only") o.only = value;
        else return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    options o;
    if (!parse(argc, argv, o)) {
        std::fprintf(stderr, "usage: receive_bench [--streams N --services K --rate R --seconds S --senders T "
                             "--local ADDR --only project|floor]\n");
        return 2;
    }
    // The suite and a comparison run project and floor at once: twice the sockets.
    const std::uint64_t streams = o.streams != 0 ? o.streams : 9000;
    const std::uint64_t wanted = (o.only.empty() ? 2 * streams : streams) + 256;
    const std::uint64_t limit = raise_open_file_limit(wanted);
    if (limit < wanted) std::printf("open files: %llu allowed, %llu wanted\n", static_cast<unsigned long long>(limit),
                                    static_cast<unsigned long long>(wanted));
    if (o.streams != 0) {
        if (o.only == "project") return run(o, true, false) ? 0 : 1;
        if (o.only == "floor") return run(o, false, true) ? 0 : 1;
        compare(o, 1);
        return 0;
    }
    // Both at once take twice the sockets: 15,000 of each, one after the other.
    o.streams = 5000;
    compare(o, 3);
    o.streams = 15000;
    run(o, true, false);
    run(o, false, true);
    o.streams = 18000;
    o.services = 2;
    run(o, true, false);
    return 0;
}
