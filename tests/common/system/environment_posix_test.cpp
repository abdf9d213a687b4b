/*
 * Compares the startup path and the processor count with what realpath and sysconf report on the
 * same machine.
 */
#include "common/system/environment.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <string>

#include "common/system/filesystem.h"
#include "common/system/path.h"

namespace {

TEST(environment_posix, startup_path_is_the_directory_of_this_program)
{
    const std::string directory = environment::get_application_startup_path();
    ASSERT_FALSE(directory.empty());
    EXPECT_NE(directory.back(), path::SEPARATOR);
    // The test programs are built into the build's bin folder.
    char* real = ::realpath(VARNEL_BINARY_DIR "/bin", nullptr);
    // realpath gives null when the folder does not exist; otherwise it returns the path with links
    // resolved in memory from malloc, which is why free releases it.
    ASSERT_NE(real, nullptr);
    EXPECT_EQ(directory, std::string(real));
    std::free(real);
    EXPECT_TRUE(filesystem::file_exists(path::combine(directory, "common_system_tests")));
}

TEST(environment_posix, processors_count_is_the_processors_online)
{
    EXPECT_EQ(environment::get_processors_count(), static_cast<std::uint32_t>(::sysconf(_SC_NPROCESSORS_ONLN)));
    EXPECT_GE(environment::get_processors_count(), 1u);
}

}  // namespace
