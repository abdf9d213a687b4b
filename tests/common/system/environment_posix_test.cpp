#include "common/system/environment.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <string>

namespace {

TEST(environment_posix, startup_path_is_the_real_bin_folder_of_the_build)
{
    // The test programs are built into the build's bin folder.
    char* real = ::realpath(VARNEL_BINARY_DIR "/bin", nullptr);
    ASSERT_NE(real, nullptr);
    EXPECT_EQ(environment::get_application_startup_path(), std::string(real));
    std::free(real);
}

TEST(environment_posix, processors_count_is_what_sysconf_reports)
{
    EXPECT_EQ(environment::get_processors_count(), static_cast<std::uint32_t>(::sysconf(_SC_NPROCESSORS_ONLN)));
}

}  // namespace
