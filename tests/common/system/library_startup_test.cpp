#include "common/system/date_time_provider.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "common/log/global_log.h"
#include "common/timers/tick_counter.h"

namespace {

// What this program saw while its own static initialisers ran, that is before any
// code of the host: the common library is loaded and started by then.
struct seen_at_load {
    seen_at_load()
        : provider(g_date_time_provider),
          log(g_global_log),
          flags(g_log_flags),
          ticks(tick_counter::get_current())
    {
    }
    date_time_provider* provider;
    i_log* log;
    std::uint32_t flags;
    std::uint64_t ticks;
};
const seen_at_load at_load;

TEST(library_startup, provider_is_set_before_host_code_runs)
{
    EXPECT_NE(at_load.provider, nullptr);
    EXPECT_EQ(at_load.provider, g_date_time_provider);
    EXPECT_GE(g_date_time_provider->now().get_year(), 2000u);
}

TEST(library_startup, no_log_is_installed_at_load)
{
    EXPECT_EQ(at_load.log, nullptr);
    EXPECT_EQ(at_load.flags, 0u);
}

TEST(library_startup, ticks_count_from_load)
{
    EXPECT_LT(at_load.ticks, 10000u) << "the process-wide counter is reset as the library loads";
    EXPECT_GE(tick_counter::get_current(), at_load.ticks);
}

class announcing_provider : public date_time_provider {
public:
    ~announcing_provider() override { std::fputs("replacement provider deleted\n", stderr); }
};

TEST(library_startup, unload_deletes_the_provider_even_a_replacement)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            // The host may swap the clock; the library's own provider is the host's to free then.
            delete g_date_time_provider;
            g_date_time_provider = new announcing_provider;
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "replacement provider deleted");
}

}  // namespace
