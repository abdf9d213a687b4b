/*
 * Checks what must hold on any platform: the startup path names an existing directory that can be
 * listed, and at least one processor is counted.
 */
#include "common/system/environment.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/system/filesystem.h"
#include "common/system/path.h"
#include "tests/support/capturing_log.h"

namespace {

TEST(environment, startup_path_is_an_existing_directory_without_a_trailing_separator)
{
    capturing_log log;
    installed_log install(&log);
    const std::string directory = environment::get_application_startup_path();
    ASSERT_FALSE(directory.empty());
    EXPECT_NE(directory.back(), path::SEPARATOR);
    EXPECT_TRUE(filesystem::directory_exists(directory));
    std::vector<std::string> files;
    ASSERT_TRUE(filesystem::directory_get_files(directory, files));
    EXPECT_FALSE(files.empty());  // this program at least
    // The log is installed before the first call, so a message from the lookup or the listing
    // would be counted here.
    EXPECT_EQ(log.size(), 0u);
}

TEST(environment, processors_count_is_at_least_one)
{
    EXPECT_GE(environment::get_processors_count(), 1u);
}

}  // namespace
