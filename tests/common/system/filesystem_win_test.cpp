/*
 * Checks on Windows that a recursive delete treats a link to a directory or a file as an entry of
 * its own: the link goes, and what it points to keeps its contents. The links come from the
 * support helpers and live in the fixture's temp_dir, and a test is skipped where links cannot be
 * made.
 */
#include "common/system/filesystem.h"

#include <gtest/gtest.h>

#include <string>

#include "common/system/path.h"
#include "tests/support/file_bytes.h"
#include "tests/support/file_links.h"
#include "tests/support/temp_dir.h"

namespace {

// Reparse points (symbolic links to directories and files) are deleted as links.
class filesystem_win_test : public testing::Test {
protected:
    std::string at(const std::string& name) const { return path::combine(dir.path(), name); }
    void make_file(const std::string& name) const { write_file_bytes(at(name), byte_ramp(10)); }
    void make_dir(const std::string& name) const { ASSERT_TRUE(make_test_directory(at(name))) << name; }

    temp_dir dir;
};

TEST_F(filesystem_win_test, recursive_delete_removes_reparse_points_but_not_what_they_point_to)
{
    // GTEST_SKIP returns from the test at once, so nothing is created when links are unavailable;
    // a null result lets the test go on.
    if (const char* why = links_unavailable()) GTEST_SKIP() << why;
    make_dir("outside");
    make_file("outside\\keep.txt");
    make_file("outside_file");
    make_dir("tree");
    make_dir("tree\\a");
    ASSERT_TRUE(make_directory_link(at("outside"), at("tree\\a\\link_dir")));
    ASSERT_TRUE(make_file_link(at("outside_file"), at("tree\\link_file")));

    // Walking through link_dir would take outside\keep.txt along with the tree.
    EXPECT_TRUE(filesystem::directory_delete(at("tree"), true));
    EXPECT_FALSE(filesystem::file_exists(at("tree")));
    EXPECT_TRUE(is_real_directory(at("outside")));
    EXPECT_TRUE(filesystem::file_exists(at("outside\\keep.txt")));
    EXPECT_TRUE(filesystem::file_exists(at("outside_file")));
}

TEST_F(filesystem_win_test, recursive_delete_of_a_reparse_point_removes_only_the_link)
{
    if (const char* why = links_unavailable()) GTEST_SKIP() << why;
    make_dir("target");
    make_file("target\\keep.txt");
    ASSERT_TRUE(make_directory_link(at("target"), at("link")));
    // The link is the root of this delete, so its target's contents may not be listed and removed.
    EXPECT_TRUE(filesystem::directory_delete(at("link"), true));
    EXPECT_FALSE(filesystem::file_exists(at("link")));
    EXPECT_TRUE(filesystem::file_exists(at("target\\keep.txt")));
}

}  // namespace
