/*
 * Checks when general_log and media_log hand out a log and when they give null, which callers take
 * as the sign to skip the message. The answer depends on g_log_flags and on a log pointer: the
 * global one for general messages, the caller's own for media.
 */
#include "common/log/log_guard.h"

#include <gtest/gtest.h>

#include "tests/support/capturing_log.h"

namespace {

struct guard_case {
    const char* name;
    bool installed;
    std::uint32_t flags;
    bool general;
    bool media;
};

TEST(log_guard, each_category_needs_the_log_bit_0_and_its_own_bit)
{
    // Bit 0 is the master switch, 2 the general bit and 4 the media bit: 5 is 1 + 4, so media
    // alone passes. 0xFFFFFFF8 has the low three bits clear.
    const guard_case cases[] = {
        {"no log", false, 7, false, false},
        {"flags 0", true, 0, false, false},
        {"only bit 0", true, 1, false, false},
        {"general without bit 0", true, 2, false, false},
        {"general", true, 3, true, false},
        {"media without bit 0", true, 4, false, false},
        {"media", true, 5, false, true},
        {"both", true, 7, true, true},
        {"unknown bits only", true, 0xFFFFFFF8u, false, false},
    };
    for (const guard_case& c : cases) {
        SCOPED_TRACE(c.name);
        capturing_log log;
        installed_log install(c.installed ? &log : nullptr, c.flags);
        EXPECT_EQ(general_log() != nullptr, c.general);
        EXPECT_EQ(media_log(c.installed ? &log : nullptr) != nullptr, c.media);
        if (c.general) {
            EXPECT_EQ(general_log(), &log);
        }
    }
}

TEST(log_guard, media_messages_go_to_the_captured_log_not_the_global_one)
{
    capturing_log global, own;
    installed_log install(&global, 7);
    EXPECT_EQ(media_log(&own), &own);
    EXPECT_EQ(media_log(nullptr), nullptr) << "a stream made with no log never logs";
}

TEST(log_guard, nothing_is_installed_at_load)
{
    // When run after the tests above in one process, this also needs installed_log to have undone
    // its changes.
    EXPECT_EQ(g_global_log, nullptr);
    EXPECT_EQ(g_log_flags, 0u);
    EXPECT_EQ(general_log(), nullptr);
}

TEST(log_guard, clearing_bit_0_at_run_time_stops_output_at_once)
{
    capturing_log log;
    installed_log install(&log, 3);
    if (i_log* l = general_log()) l->write("first");
    g_log_flags = 2;
    if (i_log* l = general_log()) l->write("second");
    EXPECT_EQ(log.texts(capturing_log::kind_write), std::vector<std::string>{"first"});
}

}  // namespace
