#include "common/system/environment.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "common/system/filesystem.h"
#include "common/system/path.h"

namespace {

TEST(environment, startup_path_is_the_directory_of_this_program)
{
    const std::string directory = environment::get_application_startup_path();
    ASSERT_FALSE(directory.empty());
    EXPECT_NE(directory.back(), path::SEPARATOR);
    EXPECT_TRUE(filesystem::file_exists(path::combine(directory, "common_system_tests" VARNEL_EXECUTABLE_SUFFIX)));
}

TEST(environment, processors_count_is_the_processors_online)
{
    EXPECT_EQ(environment::get_processors_count(), std::thread::hardware_concurrency());
    EXPECT_GE(environment::get_processors_count(), 1u);
}

}  // namespace
