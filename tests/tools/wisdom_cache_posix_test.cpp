#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/file_bytes.h"
#include "tests/support/run_command.h"

namespace {

// The cache lives under an absolute XDG_CACHE_HOME, else under ~/.cache; a home that does
// not exist gets no folders made under it.
TEST(voxsift_wisdom_cache, lives_under_the_user_cache_folder)
{
    struct case_ {
        const char* name;
        const char* xdg;       // "" for none; "XDG" for a folder of the test
        const char* home;      // below the test's folder
        const char* expected;  // the folder below the test's that holds voxsift/fftw-wisdom; "" for none
    };
    const case_ cases[] = {
        {"an absolute XDG_CACHE_HOME", "XDG", "home", "xdg"},
        {"the home's cache folder", "", "home", "home/.cache"},
        {"a relative XDG_CACHE_HOME is no cache", "relative", "home", "home/.cache"},
        {"a home that does not exist", "", "missing", ""},
    };
    for (const case_& c : cases) {
        SCOPED_TRACE(c.name);
        temp_dir dir;
        std::filesystem::create_directory(dir.file("home"));
        write_file_bytes(dir.file("a.raw"), byte_ramp(8000));
        const std::string xdg = std::string(c.xdg) == "XDG" ? dir.file("xdg") : c.xdg;
        const command_result r = run_command("HOME='" + dir.file(c.home) + "' XDG_CACHE_HOME='" + xdg + "' " +
                                             built_program("voxsift") + " analyze --raw '" + dir.file("a.raw") + "'");
        ASSERT_EQ(r.exit_code, 0) << r.err;
        EXPECT_FALSE(r.out.empty());
        for (const char* folder : {"xdg", "home/.cache"})
            EXPECT_EQ(std::filesystem::is_regular_file(dir.file(folder) + "/voxsift/fftw-wisdom"),
                      std::string(folder) == c.expected)
                << folder;
        EXPECT_FALSE(std::filesystem::exists(dir.file("missing")));
    }
}

}  // namespace
