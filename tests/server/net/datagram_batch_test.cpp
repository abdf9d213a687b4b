/*
 * Sends five datagrams over loopback to a socket read by a batch of four, so one receive() cannot
 * take them all. Since receive() returns at once with whatever waits, the test polls it and
 * gathers lengths, sources and contents across reads, then tries an empty queue, a closed socket
 * and a capacity of zero.
 */
#include "server/net/datagram_batch.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "server/net/net_socket.h"
#include "tests/support/loopback.h"
#include "tests/support/wait_until.h"

namespace {

constexpr std::uint32_t WAIT_MS = 5000;

}  // namespace

TEST(datagram_batch, reads_what_waits_in_order_at_most_its_capacity_and_never_waits)
{
    net_socket socket;
    net_socket sender;
    const socket_address local = loopback();
    ASSERT_TRUE(socket.bind(&local));
    ASSERT_TRUE(sender.bind(&local));
    const socket_address target = socket.get_local_address();

    datagram_batch batch(4);
    EXPECT_EQ(batch.get_capacity(), 4u);
    EXPECT_EQ(batch.receive(socket), 0u) << "nothing waits: no wait either";

    const std::vector<std::uint32_t> lengths = {1, 172, 1400, 3, 60000};
    for (std::uint32_t length : lengths) {
        // Fills each datagram with the low byte of its length: 1400 gives 120, 60000 gives 96.
        // Checking the last byte later shows that the end arrived too.
        const std::vector<std::uint8_t> bytes(length, static_cast<std::uint8_t>(length & 0xFF));
        ASSERT_EQ(sender.send_to(bytes.data(), length, &target), length);
    }
    // The batch reads without waiting: read until all five have come.
    std::vector<std::uint32_t> got;
    std::vector<std::uint32_t> per_read;
    ASSERT_TRUE(wait_until(
        [&] {
            const std::uint32_t n = batch.receive(socket);
            if (n != 0) per_read.push_back(n);
            for (std::uint32_t i = 0; i < n; ++i) {
                got.push_back(batch.get_length(i));
                EXPECT_EQ(batch.get_source(i), sender.get_local_address());
                EXPECT_EQ(batch.get_data(i)[batch.get_length(i) - 1], static_cast<std::uint8_t>(batch.get_length(i) & 0xFF));
            }
            return got.size() == lengths.size();
        },
        std::chrono::milliseconds(WAIT_MS)));
    EXPECT_EQ(got, lengths) << "each whole, in order";
    for (std::uint32_t n : per_read) EXPECT_LE(n, 4u);
    EXPECT_EQ(batch.receive(socket), 0u);

    socket.close();
    EXPECT_EQ(batch.receive(socket), 0u) << "closed";
    // A capacity of zero is raised to one.
    EXPECT_EQ(datagram_batch(0).get_capacity(), 1u);
}
