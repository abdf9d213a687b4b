#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/file_bytes.h"
#include "tests/support/run_command.h"

namespace {

// On Windows the cache lives under %LOCALAPPDATA%; an absolute XDG_CACHE_HOME still wins,
// and HOME, which Wine and some shells pass on, is not where Windows keeps caches.
TEST(voxsift_wisdom_cache, lives_under_local_app_data)
{
    struct case_ {
        const char* name;
        const char* xdg;       // "" for none; "XDG" for a folder of the test
        const char* expected;  // the folder below the test's that holds voxsift/fftw-wisdom
    };
    const case_ cases[] = {
        {"local application data", "", "local"},
        {"an absolute XDG_CACHE_HOME first", "XDG", "xdg"},
        {"a relative XDG_CACHE_HOME is no cache", "relative", "local"},
    };
    for (const case_& c : cases) {
        SCOPED_TRACE(c.name);
        temp_dir dir;
        write_file_bytes(dir.file("a.raw"), byte_ramp(8000));
        const std::string xdg = std::string(c.xdg) == "XDG" ? dir.file("xdg") : c.xdg;
        const command_result r =
            run_command("LOCALAPPDATA='" + dir.file("local") + "' HOME='" + dir.file("home") + "' XDG_CACHE_HOME='" +
                        xdg + "' " + built_program("voxsift") + " analyze --raw '" + dir.file("a.raw") + "'");
        ASSERT_EQ(r.exit_code, 0) << r.err;
        for (const char* folder : {"local", "xdg", "home"})
            EXPECT_EQ(std::filesystem::is_regular_file(dir.file(folder) + "/voxsift/fftw-wisdom"),
                      std::string(folder) == c.expected)
                << folder;
    }
}

}  // namespace
