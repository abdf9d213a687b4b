#include "server/net/address_resolver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

bool is_loopback(const ip_address& address)
{
    if (address.is_ipv4()) return address.get_bytes()[0] == 127;
    return address == ip_address("::1");
}

}  // namespace

TEST(address_resolver, lookup_gives_numeric_addresses_as_they_are_and_names_as_the_system_knows_them)
{
    EXPECT_EQ(address_resolver::lookup("127.0.0.1"), std::vector<ip_address>{ip_address("127.0.0.1")});
    EXPECT_EQ(address_resolver::lookup("::1"), std::vector<ip_address>{ip_address("::1")});
    EXPECT_TRUE(address_resolver::lookup("").empty());
    EXPECT_TRUE(address_resolver::lookup(nullptr).empty());
    EXPECT_TRUE(address_resolver::lookup("nosuchhost.invalid").empty());

    const std::vector<ip_address> found = address_resolver::lookup("localhost");
    ASSERT_FALSE(found.empty());
    for (const ip_address& address : found) {
        EXPECT_TRUE(is_loopback(address)) << address.to_string();
        EXPECT_EQ(std::count(found.begin(), found.end(), address), 1) << "each address once";
    }
}

TEST(address_resolver, resolve_takes_numbers_first_then_names)
{
    using failure = socket_address::parse_failure;
    const std::vector<ip_address> localhost = address_resolver::lookup("localhost");
    ASSERT_FALSE(localhost.empty());
    struct case_ {
        const char* name;
        const char* text;
        bool resolved;
        socket_address expected;  // when resolved
        failure why;
    };
    const ip_address v4("127.0.0.1"), v6("::1");
    // 65536 is one more than a 16-bit port can hold.
    const case_ cases[] = {
        {"numeric IPv4", "127.0.0.1:5004", true, socket_address(&v4, 5004), failure::none},
        {"numeric IPv6", "[::1]:5004", true, socket_address(&v6, 5004), failure::none},
        {"a name: its first address", "localhost:5004", true, socket_address(&localhost.front(), 5004), failure::none},
        {"an unknown name", "nosuchhost.invalid:5004", false, socket_address(), failure::unknown_name},
        {"a name in brackets is not looked up", "[localhost]:5004", false, socket_address(), failure::bad_address},
        {"a name without a port", "localhost", false, socket_address(), failure::not_address_and_port},
        {"a name with a bad port", "localhost:65536", false, socket_address(), failure::bad_port},
    };
    for (const case_& c : cases) {
        SCOPED_TRACE(c.name);
        const ip_address untouched_ip("10.0.0.1");
        socket_address out(&untouched_ip, 1);
        failure why = failure::none;
        EXPECT_EQ(address_resolver::resolve(c.text, &out, &why), c.resolved);
        EXPECT_EQ(why, c.why);
        EXPECT_EQ(out, c.resolved ? c.expected : socket_address(&untouched_ip, 1));
    }
    socket_address out;
    EXPECT_TRUE(address_resolver::resolve("localhost:1", &out, nullptr));
    // The reason may be left out, the result may not: the same text that resolved above is refused
    // here.
    EXPECT_FALSE(address_resolver::resolve("localhost:1", nullptr, nullptr));
}
