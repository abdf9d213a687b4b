#include "analysis/stream/vs_rtp_media_stream.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include "tests/analysis/stream/collecting_packets.h"
#include "tests/support/wait_until.h"

namespace {

// Host memory that can be made read-only once the stream must no longer write to it.
class guarded_buffer {
public:
    explicit guarded_buffer(std::size_t pages) : size(pages * static_cast<std::size_t>(sysconf(_SC_PAGESIZE)))
    {
        void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        data = p == MAP_FAILED ? nullptr : static_cast<unsigned char*>(p);
    }
    ~guarded_buffer()
    {
        if (data != nullptr) munmap(data, size);
    }
    bool freeze() { return mprotect(data, size, PROT_READ) == 0; }  // a late write now faults
    bool thaw() { return mprotect(data, size, PROT_READ | PROT_WRITE) == 0; }

    unsigned char* data;
    std::size_t size;
};

TEST(collecting_stream_load, a_stopped_buffer_never_changes_while_packets_keep_coming)
{
    vs_rtp_media_stream stream("load", nullptr);
    constexpr int BUFFERS = 4;
    constexpr int ROUNDS = 150;
    std::vector<std::unique_ptr<guarded_buffer>> buffers;
    for (int i = 0; i < BUFFERS; ++i) {
        buffers.push_back(std::make_unique<guarded_buffer>(4));
        ASSERT_NE(buffers.back()->data, nullptr);
    }
    const auto capacity = static_cast<std::uint32_t>(buffers[0]->size);

    std::atomic<bool> done{false};
    std::atomic<long> pushed{0};
    std::thread sender([&] {
        const counting_codec codec;
        std::minstd_rand random(1);
        std::uint16_t s = 0;
        while (!done) {
            s = static_cast<std::uint16_t>(s + 1 + (random() % 8 == 0 ? random() % 3 : 0));  // some losses
            outgoing o(s, &PCMU, &codec);
            stream.send_packet(&o.packet);
            ++pushed;
        }
    });
    // Reads from the side while the host thread below cycles: they must never clear a
    // collector that still has a collecting buffer, and never see a count beyond a capacity.
    std::atomic<std::uint32_t> largest_read{0};
    std::thread reader([&] {
        std::minstd_rand random(2);
        while (!done) {
            const std::uint32_t n = stream.get_collected(random() % BUFFERS);
            if (n > largest_read) largest_read = n;
            std::this_thread::yield();
        }
    });

    // Stops and joins both threads also when an assertion leaves the test early.
    struct joiner {
        std::atomic<bool>& done;
        std::thread& a;
        std::thread& b;
        ~joiner()
        {
            done = true;
            a.join();
            b.join();
        }
    };
    std::minstd_rand random(3);
    std::uint64_t collected = 0;
    {
    const joiner threads{done, sender, reader};
    for (int round = 0; round < ROUNDS; ++round) {
        SCOPED_TRACE(round);
        for (auto& buffer : buffers) ASSERT_TRUE(buffer->thaw());
        ASSERT_TRUE(stream.start_collect(buffers[0]->data, capacity));
        for (int i = 1; i < BUFFERS; ++i) {
            std::this_thread::yield();
            ASSERT_TRUE(stream.add_collect(buffers[i]->data, capacity));
        }
        // Packets must arrive while the buffers collect, however the threads are scheduled.
        const long before = pushed.load();
        ASSERT_TRUE(wait_until([&] { return pushed.load() >= before + 3; }, std::chrono::seconds(30)));
        // Stop in a random order; each buffer is frozen the moment its stop returns.
        int order[BUFFERS] = {0, 1, 2, 3};
        std::shuffle(order, order + BUFFERS, random);
        for (int i : order) {
            std::this_thread::yield();
            stream.stop_collect(static_cast<std::uint32_t>(i));
            ASSERT_TRUE(buffers[i]->freeze());
        }
        // The reader may have made the clearing read already; either way the round ends empty.
        collected += stream.get_collected(0);
    }
    }

    EXPECT_GE(pushed.load(), 3L * ROUNDS);
    EXPECT_LE(largest_read.load(), capacity);
    EXPECT_LE(collected, static_cast<std::uint64_t>(ROUNDS) * capacity);
}

}  // namespace
