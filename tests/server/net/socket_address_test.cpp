/*
 * Covers socket_address as a pair of IP address and port: printing, parsing, copying and equality.
 * Parsing is checked in both its forms, with and without a reason for the refusal, and the two
 * must agree on each row. An address can be invalid and still carry its port, which is why
 * printing is tested for that case too.
 */
#include "server/net/socket_address.h"

#include <gtest/gtest.h>

TEST(socket_address, to_string)
{
    struct case_ {
        const char* name;
        const char* ip;
        std::uint16_t port;
        const char* text;
    };
    const case_ cases[] = {
        {"ipv4", "127.0.0.1", 5004, "127.0.0.1:5004"},
        {"ipv6 in brackets", "::1", 5004, "[::1]:5004"},
        {"port 0", "0.0.0.0", 0, "0.0.0.0:0"},
        {"highest port", "::", 65535, "[::]:65535"},
        {"invalid address", "no.such.host", 5004, "<invalid>:5004"},
    };
    for (const case_& c : cases) {
        SCOPED_TRACE(c.name);
        const ip_address ip(c.ip);
        const socket_address address(&ip, c.port);
        // An invalid IP does not hide the port, so the text still ends in :5004.
        EXPECT_EQ(address.to_string(), c.text);
        EXPECT_EQ(address.get_port(), c.port);
        EXPECT_EQ(address.is_valid(), ip.is_valid());
    }
}

TEST(socket_address, null_ip_gives_invalid_address)
{
    const socket_address address(nullptr, 80);
    EXPECT_FALSE(address.is_valid());
    EXPECT_EQ(address.to_string(), "<invalid>:80");
}

TEST(socket_address, keeps_its_own_copy_of_the_ip)
{
    socket_address address;
    {
        const ip_address ip("10.0.0.9");
        // The ip is gone by the time the address is printed below, so a stored pointer would
        // dangle there.
        address = socket_address(&ip, 9);
    }
    EXPECT_EQ(address.to_string(), "10.0.0.9:9");
}

TEST(socket_address, parse)
{
    using failure = socket_address::parse_failure;
    struct case_ {
        const char* name;
        const char* text;
        const char* expected;  // null: refused
        failure why;
    };
    // Where a text is wrong in two ways, the table fixes which reason wins: ":" lacks both host
    // and port and counts as not_address_and_port, not as bad_port. The port rows guard against
    // wrapping: 65536 would become 0 in 16 bits, and the twenty nines do not fit even 64 bits.
    const case_ cases[] = {
        {"ipv4", "127.0.0.1:5004", "127.0.0.1:5004", failure::none},
        {"ipv6", "[::1]:5004", "[::1]:5004", failure::none},
        {"ipv6 long form", "[0:0::1]:7", "[::1]:7", failure::none},
        {"port 0", "0.0.0.0:0", "0.0.0.0:0", failure::none},
        {"highest port", "127.0.0.1:65535", "127.0.0.1:65535", failure::none},
        {"port too big", "127.0.0.1:65536", nullptr, failure::bad_port},
        {"huge port", "127.0.0.1:99999999999999999999", nullptr, failure::bad_port},
        {"no port", "127.0.0.1", nullptr, failure::not_address_and_port},
        {"empty port", "127.0.0.1:", nullptr, failure::bad_port},
        {"signed port", "127.0.0.1:+5", nullptr, failure::bad_port},
        {"port with letters", "127.0.0.1:5x", nullptr, failure::bad_port},
        {"unbracketed ipv6", "::1:5004", nullptr, failure::ipv6_without_brackets},
        {"brackets around ipv4", "[127.0.0.1]:5004", nullptr, failure::not_address_and_port},
        {"unclosed bracket", "[::1:5004", nullptr, failure::not_address_and_port},
        {"no colon after bracket", "[::1]5004", nullptr, failure::not_address_and_port},
        {"empty brackets", "[]:5004", nullptr, failure::not_address_and_port},
        {"no host", ":5004", nullptr, failure::not_address_and_port},
        {"host name", "localhost:5004", nullptr, failure::bad_address},
        {"name in brackets", "[localhost]:5004", nullptr, failure::bad_address},
        {"empty", "", nullptr, failure::not_address_and_port},
        {"only colon", ":", nullptr, failure::not_address_and_port},
    };
    for (const case_& c : cases) {
        SCOPED_TRACE(c.name);
        const ip_address marker_ip("192.0.2.1");
        // Filled with a recognisable address, so that a refused text can be shown to leave the
        // output as it was.
        socket_address out(&marker_ip, 1);
        const bool parsed = socket_address::parse(c.text, &out);
        EXPECT_EQ(parsed, c.expected != nullptr);
        EXPECT_EQ(out.to_string(), c.expected != nullptr ? c.expected : "192.0.2.1:1");
        // The same answer with its reason.
        socket_address again(&marker_ip, 1);
        // Starts as a failure, so the rows that parse show that success sets the reason to none.
        failure why = failure::bad_address;
        EXPECT_EQ(socket_address::parse(c.text, &again, &why), parsed);
        EXPECT_EQ(again, out);
        EXPECT_EQ(why, c.why);
        // The reason is optional: passing null for it must not change the answer.
        EXPECT_EQ(socket_address::parse(c.text, &again, nullptr), parsed);
    }
    socket_address out;
    EXPECT_FALSE(socket_address::parse(nullptr, &out));
    // The text is good here, so the missing output alone causes the refusal.
    EXPECT_FALSE(socket_address::parse("127.0.0.1:1", nullptr));
    // Starts as none, so the expected reason has to be written by the call, even though it is
    // given no text.
    failure why = failure::none;
    EXPECT_FALSE(socket_address::parse(nullptr, &out, &why));
    EXPECT_EQ(why, failure::not_address_and_port);
}

TEST(socket_address, equality)
{
    const ip_address a("127.0.0.1");
    const ip_address b("127.0.0.2");
    // Two separate objects, equal by value. The next two lines change only the port and only the
    // IP, since either one must be enough to make addresses differ.
    EXPECT_EQ(socket_address(&a, 1), socket_address(&a, 1));
    EXPECT_NE(socket_address(&a, 1), socket_address(&a, 2));
    EXPECT_NE(socket_address(&a, 1), socket_address(&b, 1));
}
