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
        address = socket_address(&ip, 9);
    }
    EXPECT_EQ(address.to_string(), "10.0.0.9:9");
}

TEST(socket_address, parse)
{
    struct case_ {
        const char* name;
        const char* text;
        const char* expected;  // null: refused
    };
    const case_ cases[] = {
        {"ipv4", "127.0.0.1:5004", "127.0.0.1:5004"},
        {"ipv6", "[::1]:5004", "[::1]:5004"},
        {"ipv6 long form", "[0:0::1]:7", "[::1]:7"},
        {"port 0", "0.0.0.0:0", "0.0.0.0:0"},
        {"highest port", "127.0.0.1:65535", "127.0.0.1:65535"},
        {"port too big", "127.0.0.1:65536", nullptr},
        {"huge port", "127.0.0.1:99999999999999999999", nullptr},
        {"no port", "127.0.0.1", nullptr},
        {"empty port", "127.0.0.1:", nullptr},
        {"signed port", "127.0.0.1:+5", nullptr},
        {"port with letters", "127.0.0.1:5x", nullptr},
        {"unbracketed ipv6", "::1:5004", nullptr},
        {"brackets around ipv4", "[127.0.0.1]:5004", nullptr},
        {"unclosed bracket", "[::1:5004", nullptr},
        {"no colon after bracket", "[::1]5004", nullptr},
        {"host name", "localhost:5004", nullptr},
        {"empty", "", nullptr},
        {"only colon", ":", nullptr},
    };
    for (const case_& c : cases) {
        SCOPED_TRACE(c.name);
        const ip_address marker_ip("192.0.2.1");
        socket_address out(&marker_ip, 1);
        const bool parsed = socket_address::parse(c.text, &out);
        EXPECT_EQ(parsed, c.expected != nullptr);
        EXPECT_EQ(out.to_string(), c.expected != nullptr ? c.expected : "192.0.2.1:1");
    }
    socket_address out;
    EXPECT_FALSE(socket_address::parse(nullptr, &out));
    EXPECT_FALSE(socket_address::parse("127.0.0.1:1", nullptr));
}

TEST(socket_address, equality)
{
    const ip_address a("127.0.0.1");
    const ip_address b("127.0.0.2");
    EXPECT_EQ(socket_address(&a, 1), socket_address(&a, 1));
    EXPECT_NE(socket_address(&a, 1), socket_address(&a, 2));
    EXPECT_NE(socket_address(&a, 1), socket_address(&b, 1));
}
