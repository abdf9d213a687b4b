/*
 * Drives net_socket through real datagram sockets on the loopback interface, covering bind, send,
 * receive, close and the failures of each. A test typically binds to a loopback address that
 * leaves the port to the system, reads the chosen port back with get_local_address and uses the
 * result as another socket's target. Receives carry a timeout, so a lost datagram ends in a failed
 * check and not in a hang. Send and receive report problems as a count of 0, whereas bind returns
 * false, logs an error and keeps a reason per thread.
 */
#include "server/net/net_socket.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "tests/support/capturing_log.h"
#include "tests/support/loopback.h"
#include "tests/support/platform_facts.h"

namespace {

// Generous: a loaded machine delivers loopback datagrams in far less.
constexpr std::uint32_t RECEIVE_TIMEOUT_MS = 5000;

}  // namespace

TEST(net_socket, bind_picks_a_port_and_reports_the_bound_address)
{
    net_socket socket;
    EXPECT_FALSE(socket.is_open());
    // A handle of -1 stands for a socket that is not open, so callers can tell before bind has
    // run.
    EXPECT_EQ(socket.native_handle(), -1);
    EXPECT_FALSE(socket.get_local_address().is_valid());

    const socket_address local = loopback();
    ASSERT_TRUE(socket.bind(&local));
    EXPECT_TRUE(socket.is_open());
    EXPECT_NE(socket.native_handle(), -1);
    EXPECT_NE(socket.get_local_port(), 0);
    EXPECT_EQ(socket.get_local_address().get_address(), ip_address("127.0.0.1"));
    EXPECT_EQ(socket.get_local_address().get_port(), socket.get_local_port());

    socket.close();
    EXPECT_FALSE(socket.is_open());
    EXPECT_EQ(socket.get_local_port(), 0);
    socket.close();  // harmless twice
}

TEST(net_socket, bind_errors)
{
    capturing_log log;
    // Declared after the log, so it is destroyed first and the global pointer is put back while
    // the log still exists.
    installed_log installed(&log, 3);

    net_socket socket;
    const socket_address invalid = loopback("bogus");
    EXPECT_FALSE(socket.bind(&invalid));
    EXPECT_FALSE(socket.bind(nullptr));

    const socket_address local = loopback();
    ASSERT_TRUE(socket.bind(&local));
    EXPECT_FALSE(socket.bind(&local));

    net_socket second;
    // Carries the port the first socket really got. Binding to local again would just pick another
    // free port and not collide.
    const socket_address taken = socket.get_local_address();
    EXPECT_FALSE(second.bind(&taken));
    EXPECT_FALSE(second.is_open());

    // Comparing the whole list also fixes the count and order: each of the four refused binds logs
    // one error and the successful one logs none.
    const std::vector<std::string> expected = {
        "net_socket.bind -- invalid local address",
        "net_socket.bind -- invalid local address",
        "net_socket.bind -- socket is already open",
        "net_socket.bind -- bind() to " + taken.to_string() + " failed. error = " + std::to_string(address_in_use_error()) + ".",
    };
    EXPECT_EQ(log.errors(), expected);
}

// The reason of the calling thread's last bind, as errno is kept: a bind on another thread
// changes nothing here.
TEST(net_socket, last_bind_failure_says_why_for_the_calling_thread)
{
    // Has to stay open through the loop, since its port is what makes the taken address fail.
    net_socket holder;
    const socket_address local = loopback();
    ASSERT_TRUE(holder.bind(&local));
    const socket_address taken = holder.get_local_address();
    const socket_address invalid = loopback("bogus");

    struct case_ {
        const char* name;
        const socket_address* address;
        net_socket::e_bind_failure expected;
    };
    // The order of the rows matters. The free port follows a failure, which shows that a
    // successful bind resets the reason to none, and the last row leaves address_in_use behind for
    // the check after the thread.
    const case_ cases[] = {
        {"a port in use", &taken, net_socket::e_bind_failure::address_in_use},
        {"a free port", &local, net_socket::e_bind_failure::none},
        {"an invalid address", &invalid, net_socket::e_bind_failure::other},
        {"in use again", &taken, net_socket::e_bind_failure::address_in_use},
    };
    for (const case_& c : cases) {
        SCOPED_TRACE(c.name);
        net_socket socket;
        EXPECT_EQ(socket.bind(c.address), c.expected == net_socket::e_bind_failure::none);
        EXPECT_EQ(net_socket::last_bind_failure(), c.expected);
    }
    // Starts as other, so the none expected below can come only from the thread. The join makes
    // the write visible before it is read.
    net_socket::e_bind_failure elsewhere = net_socket::e_bind_failure::other;
    std::thread([&] {
        net_socket socket;
        socket.bind(&local);
        elsewhere = net_socket::last_bind_failure();
    }).join();
    EXPECT_EQ(elsewhere, net_socket::e_bind_failure::none);
    EXPECT_EQ(net_socket::last_bind_failure(), net_socket::e_bind_failure::address_in_use);
}

TEST(net_socket, datagram_between_two_sockets_with_its_source)
{
    net_socket a;
    net_socket b;
    const socket_address local = loopback();
    ASSERT_TRUE(a.bind(&local));
    ASSERT_TRUE(b.bind(&local));
    const socket_address to_b = b.get_local_address();

    const std::uint8_t data[] = {1, 2, 3, 4, 5};
    // One thread is enough: b is already bound, so the datagram waits in its queue until the
    // receive below.
    EXPECT_EQ(a.send_to(data, sizeof(data), &to_b), sizeof(data));

    std::uint8_t buffer[64] = {};
    socket_address source;
    ASSERT_EQ(b.receive_from(buffer, sizeof(buffer), &source, RECEIVE_TIMEOUT_MS), sizeof(data));
    EXPECT_EQ(std::vector<std::uint8_t>(buffer, buffer + 5), std::vector<std::uint8_t>(data, data + 5));
    EXPECT_EQ(source, a.get_local_address());
}

TEST(net_socket, sends_that_cannot_go_give_zero)
{
    net_socket socket;
    const std::uint8_t data[] = {1};
    // A well-formed target, so the closed socket is the one reason for the first 0 and the null
    // data the one reason for the last.
    const socket_address target = loopback("127.0.0.1", 9);
    EXPECT_EQ(socket.send_to(data, 1, &target), 0u);  // not open

    const socket_address local = loopback();
    ASSERT_TRUE(socket.bind(&local));
    struct case_ {
        const char* name;
        socket_address remote;
    };
    const case_ cases[] = {
        {"no address", loopback("not an address", 5004)},
        {"empty text", loopback("", 5004)},
        {"other family", loopback("::1", 5004)},
    };
    for (const case_& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(socket.send_to(data, 1, &c.remote), 0u);
    }
    EXPECT_EQ(socket.send_to(data, 1, nullptr), 0u);
    EXPECT_EQ(socket.send_to(nullptr, 1, &target), 0u);
}

TEST(net_socket, receive_timeout_and_dropped_oversize_datagram)
{
    net_socket a;
    net_socket b;
    const socket_address local = loopback();
    ASSERT_TRUE(a.bind(&local));
    ASSERT_TRUE(b.bind(&local));
    std::uint8_t buffer[16];
    // With nothing queued, a zero wait and a 20 ms wait give the same 0. That value also stands
    // for a dropped datagram and for a closed socket, so it does not tell the caller which of them
    // happened.
    EXPECT_EQ(b.receive_from(buffer, sizeof(buffer), nullptr, 0), 0u);
    EXPECT_EQ(b.receive_from(buffer, sizeof(buffer), nullptr, 20), 0u);

    const socket_address to_b = b.get_local_address();
    const std::vector<std::uint8_t> big(100, 7);
    const std::uint8_t small[] = {9, 9};
    // Both datagrams are queued before the first receive. The 100 bytes do not fit the 16-byte
    // buffer and give 0; the next call must then return the 2 bytes behind them and not a
    // remainder of the first.
    ASSERT_EQ(a.send_to(big.data(), 100, &to_b), 100u);
    ASSERT_EQ(a.send_to(small, 2, &to_b), 2u);
    // The oversize datagram goes whole; the next one is intact.
    EXPECT_EQ(b.receive_from(buffer, sizeof(buffer), nullptr, RECEIVE_TIMEOUT_MS), 0u);
    EXPECT_EQ(b.receive_from(buffer, sizeof(buffer), nullptr, RECEIVE_TIMEOUT_MS), 2u);
    EXPECT_EQ(buffer[0], 9);

    net_socket closed;
    EXPECT_EQ(closed.receive_from(buffer, sizeof(buffer), nullptr, 10), 0u);
}

TEST(net_socket, ipv6_loopback)
{
    net_socket a;
    net_socket b;
    const socket_address local = loopback("::1");
    // Only the first bind may skip the test. Once it has worked, IPv6 loopback exists and a
    // failing second bind is a real error.
    if (!a.bind(&local)) GTEST_SKIP() << "no IPv6 loopback on this machine";
    ASSERT_TRUE(b.bind(&local));
    const socket_address to_b = b.get_local_address();
    EXPECT_EQ(to_b.to_string(), "[::1]:" + std::to_string(b.get_local_port()));
    const std::uint8_t data[] = {6};
    EXPECT_EQ(a.send_to(data, 1, &to_b), 1u);
    // Uses b's real port, so nothing but the address family can make this send fail.
    const socket_address v4 = loopback("127.0.0.1", to_b.get_port());
    EXPECT_EQ(a.send_to(data, 1, &v4), 0u);
    std::uint8_t buffer[4];
    socket_address source;
    EXPECT_EQ(b.receive_from(buffer, sizeof(buffer), &source, RECEIVE_TIMEOUT_MS), 1u);
    EXPECT_EQ(source, a.get_local_address());
}

TEST(net_socket, dual_stack_lets_an_ipv6_socket_take_ipv4_datagrams)
{
    struct case_ {
        const char* name;
        bool dual_stack;
        std::uint32_t received;
    };
    const case_ cases[] = {{"dual stack", true, 1}, {"IPv6 only", false, 0}};
    for (const case_& c : cases) {
        SCOPED_TRACE(c.name);
        net_socket receiver;
        // Comes before bind, because whether an IPv6 socket also covers IPv4 has to be settled by
        // then.
        receiver.set_dual_stack(c.dual_stack);
        const socket_address any = loopback("::");
        if (!receiver.bind(&any)) GTEST_SKIP() << "no IPv6 on this machine";
        net_socket sender;
        const socket_address local = loopback();
        ASSERT_TRUE(sender.bind(&local));
        const socket_address to = loopback("127.0.0.1", receiver.get_local_port());
        const std::uint8_t data[] = {4};
        // Expected to succeed in both rows: a datagram send reports that the bytes were handed
        // over, not that somebody listens.
        ASSERT_EQ(sender.send_to(data, 1, &to), 1u);
        std::uint8_t buffer[4];
        socket_address source;
        // Without dual stack nothing listens on the IPv4 port: the wait is a short one.
        EXPECT_EQ(receiver.receive_from(buffer, sizeof(buffer), &source, c.dual_stack ? RECEIVE_TIMEOUT_MS : 200),
                  c.received);
        if (c.received != 0) {
            // The IPv4 sender shows up in mapped form, which is not equal to its own local
            // address, so the text is compared instead.
            EXPECT_EQ(source.to_string(), "[::ffff:127.0.0.1]:" + std::to_string(sender.get_local_port()));
        }
    }
}
