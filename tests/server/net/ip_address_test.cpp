/*
 * Checks how an ip_address is built from text, from raw bytes, by default and by assignment, and
 * what it then reports. The text forms run through one table, while the other tests build values
 * directly and compare them by printed form, bytes or equality. A failed construction still yields
 * an object that can be queried: its length is 0 and it prints as <invalid>.
 */
#include "server/net/ip_address.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(ip_address, text_forms)
{
    struct case_ {
        const char* name;
        const char* text;
        std::uint32_t length;  // 0: invalid
        const char* canonical;
        bool any;
    };
    const case_ cases[] = {
        {"ipv4 loopback", "127.0.0.1", 4, "127.0.0.1", false},
        {"ipv4 any", "0.0.0.0", 4, "0.0.0.0", true},
        {"ipv4 broadcast", "255.255.255.255", 4, "255.255.255.255", false},
        {"ipv6 loopback", "::1", 16, "::1", false},
        {"ipv6 long form", "0:0:0:0:0:0:0:1", 16, "::1", false},
        {"ipv6 any", "::", 16, "::", true},
        {"ipv6 upper case", "FE80::AB", 16, "fe80::ab", false},
        {"ipv4 mapped", "::ffff:10.0.0.1", 16, "::ffff:10.0.0.1", false},
        {"empty", "", 0, "<invalid>", false},
        {"host name", "localhost", 0, "<invalid>", false},
        {"octet too big", "256.1.1.1", 0, "<invalid>", false},
        {"short ipv4", "127.1", 0, "<invalid>", false},
        {"with port", "127.0.0.1:80", 0, "<invalid>", false},
        {"leading blank", " 127.0.0.1", 0, "<invalid>", false},
        {"trailing blank", "127.0.0.1 ", 0, "<invalid>", false},
        {"scope suffix", "fe80::1%eth0", 0, "<invalid>", false},
        {"bracketed", "[::1]", 0, "<invalid>", false},
        {"two gaps", "1::2::3", 0, "<invalid>", false},
    };
    for (const case_& c : cases) {
        SCOPED_TRACE(c.name);
        const ip_address ip(c.text);
        EXPECT_EQ(ip.get_length(), c.length);
        // The length column alone decides these three answers: 4 expects valid and IPv4, 16 valid
        // and IPv6, 0 not valid and neither family.
        EXPECT_EQ(ip.is_valid(), c.length != 0);
        EXPECT_EQ(ip.is_ipv4(), c.length == 4);
        EXPECT_EQ(ip.is_ipv6(), c.length == 16);
        EXPECT_EQ(ip.is_any(), c.any);
        EXPECT_EQ(ip.to_string(), c.canonical);
    }
}

TEST(ip_address, null_text_and_default_are_invalid)
{
    EXPECT_FALSE(ip_address(static_cast<const char*>(nullptr)).is_valid());
    EXPECT_FALSE(ip_address().is_valid());
    // Invalid addresses compare equal however they came about.
    EXPECT_EQ(ip_address(), ip_address("nonsense"));
}

TEST(ip_address, raw_bytes_in_network_order)
{
    const std::uint8_t v4[] = {192, 0, 2, 7};
    const ip_address a(v4, 4);
    EXPECT_EQ(a.to_string(), "192.0.2.7");
    EXPECT_EQ(a, ip_address("192.0.2.7"));
    // The leftmost number of the text is the first byte in memory: 10 is 0x0a at index 0.
    EXPECT_EQ(std::memcmp(ip_address("10.1.2.3").get_bytes(), "\x0a\x01\x02\x03", 4), 0);

    const std::uint8_t v6[16] = {0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    EXPECT_EQ(ip_address(v6, 16).to_string(), "2001:db8::1");
    // The pointer is good here; 5 is refused because it is neither 4 nor 16.
    EXPECT_FALSE(ip_address(v6, 5).is_valid());
    EXPECT_FALSE(ip_address(nullptr, 4).is_valid());
}

TEST(ip_address, equality_needs_same_family_and_bytes)
{
    EXPECT_EQ(ip_address("127.0.0.1"), ip_address("127.0.0.1"));
    EXPECT_NE(ip_address("127.0.0.1"), ip_address("127.0.0.2"));
    EXPECT_NE(ip_address("0.0.0.0"), ip_address("::"));
    // The IPv4-mapped form keeps its 16 bytes and is not folded into the 4-byte address it
    // carries.
    EXPECT_NE(ip_address("127.0.0.1"), ip_address("::ffff:127.0.0.1"));

    ip_address copy("::1");
    // Goes from 16 bytes to 4, so the assignment has to replace the family along with the bytes.
    copy = ip_address("10.0.0.1");
    EXPECT_EQ(copy.to_string(), "10.0.0.1");
    EXPECT_TRUE(copy.is_ipv4());
}
