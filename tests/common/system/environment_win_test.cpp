#include "common/system/environment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>

namespace {

std::string lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// The build's bin folder as Windows names it; under Wine a drive letter comes before it.
TEST(environment_win, startup_path_ends_with_the_bin_folder_of_the_build)
{
    std::string bin = VARNEL_BINARY_DIR "/bin";
    std::replace(bin.begin(), bin.end(), '/', '\\');
    const std::string directory = environment::get_application_startup_path();
    ASSERT_GE(directory.size(), bin.size());
    EXPECT_EQ(lower(directory.substr(directory.size() - bin.size())), lower(bin)) << directory;
    EXPECT_EQ(directory.find('/'), std::string::npos) << directory;
}

}  // namespace
