#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "analysis/kit/voxsift_kit.h"
#include "tests/support/temp_dir.h"

namespace {

// An environment variable set for the test and put back after it.
class scoped_variable {
public:
    scoped_variable(const char* name, const char* value) : name(name)
    {
        if (const char* old = std::getenv(name)) {
            saved = old;
            had = true;
        }
        if (value != nullptr) {
            ::setenv(name, value, 1);
        } else {
            ::unsetenv(name);
        }
    }
    ~scoped_variable()
    {
        if (had) {
            ::setenv(name, saved.c_str(), 1);
        } else {
            ::unsetenv(name);
        }
    }

private:
    const char* name;
    std::string saved;
    bool had = false;
};

// The one rule of the tool and the Python package: an absolute XDG_CACHE_HOME, else the
// cache folder of a home that exists; no cache at all under a home that does not.
TEST(wisdom_cache, lives_where_the_tool_keeps_it)
{
    temp_dir dir;
    std::filesystem::create_directory(dir.file("home"));
    struct case_ {
        const char* name;
        const char* xdg;   // null: unset
        const char* home;  // null: unset; else below the test's folder
        std::string expected;
    };
    const case_ cases[] = {
        {"an absolute XDG_CACHE_HOME", "/xdg", "home", "/xdg/voxsift/fftw-wisdom"},
        {"a relative one is no cache", "relative", "home", dir.file("home") + "/.cache/voxsift/fftw-wisdom"},
        {"the home's cache folder", nullptr, "home", dir.file("home") + "/.cache/voxsift/fftw-wisdom"},
        {"a home that does not exist", nullptr, "missing", ""},
        {"no home", nullptr, nullptr, ""},
    };
    for (const case_& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string home = c.home == nullptr ? "" : dir.file(c.home);
        scoped_variable xdg("XDG_CACHE_HOME", c.xdg);
        scoped_variable home_variable("HOME", c.home == nullptr ? nullptr : home.c_str());
        char path[512];
        voxsift_kit_plan_cache_path(path, sizeof path);
        EXPECT_EQ(std::string(path), c.expected);
    }
}

}  // namespace
