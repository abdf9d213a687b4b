/*
 * Covers how the filesystem functions treat symbolic links on POSIX: a link counts as existing
 * even when its target is missing, and a recursive delete removes the link but leaves the target
 * alone. Each test builds its files and links in the fixture's temp_dir, acts through filesystem
 * and then looks at what is left.
 */
#include "common/system/filesystem.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "common/system/path.h"
#include "tests/support/file_bytes.h"
#include "tests/support/temp_dir.h"

namespace {

// Symbolic links are made with the POSIX call.
class filesystem_posix_test : public testing::Test {
protected:
    std::string at(const std::string& name) const { return path::combine(dir.path(), name); }

    void make_file(const std::string& name) const { write_file_bytes(at(name), byte_ramp(10)); }
    // A failed assertion ends this helper but not the test that called it; the test goes on
    // without the directory.
    void make_dir(const std::string& name) const { ASSERT_EQ(::mkdir(at(name).c_str(), 0777), 0) << name; }
    static bool is_dir(const std::string& p)
    {
        struct stat info;
        // lstat does not follow links, so a link to a directory gives false here, where stat would
        // give true.
        return ::lstat(p.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
    }

    temp_dir dir;
};

TEST_F(filesystem_posix_test, exists_counts_files_directories_and_links_alike)
{
    make_file("file");
    make_dir("dir");
    // The target is never created, so a check that followed the link would report dangling as
    // missing.
    ASSERT_EQ(::symlink(at("nowhere").c_str(), at("dangling").c_str()), 0);
    struct case_ {
        const char* name;
        bool expected;
    } cases[] = {{"file", true}, {"dir", true}, {"dangling", true}, {"missing", false}};
    for (const case_& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(filesystem::file_exists(at(c.name)), c.expected);
        EXPECT_EQ(filesystem::directory_exists(at(c.name)), c.expected);
    }
}

TEST_F(filesystem_posix_test, recursive_delete_removes_links_but_not_what_they_point_to)
{
    // Outside the tree: a directory with content and a file, each reached by a link inside.
    make_dir("outside");
    make_file("outside/keep.txt");
    make_file("outside_file");
    ASSERT_TRUE(filesystem::directory_create(at("tree/a/b")));
    make_file("tree/top.txt");
    make_file("tree/a/b/deep.txt");
    ASSERT_EQ(::symlink(at("outside").c_str(), at("tree/a/link_dir").c_str()), 0);
    ASSERT_EQ(::symlink(at("outside_file").c_str(), at("tree/link_file").c_str()), 0);

    // A walk that went through link_dir would delete outside/keep.txt, which the checks below
    // would notice.
    EXPECT_TRUE(filesystem::directory_delete(at("tree"), true));
    EXPECT_FALSE(filesystem::file_exists(at("tree")));
    EXPECT_TRUE(is_dir(at("outside")));
    EXPECT_TRUE(filesystem::file_exists(at("outside/keep.txt")));
    EXPECT_TRUE(filesystem::file_exists(at("outside_file")));
}

TEST_F(filesystem_posix_test, recursive_delete_of_a_link_removes_only_the_link)
{
    make_dir("target");
    make_file("target/keep.txt");
    ASSERT_EQ(::symlink(at("target").c_str(), at("link").c_str()), 0);
    // Here the path given is itself the link, so even the first step of the delete must not follow
    // it.
    EXPECT_TRUE(filesystem::directory_delete(at("link"), true));
    EXPECT_FALSE(filesystem::file_exists(at("link")));
    EXPECT_TRUE(filesystem::file_exists(at("target/keep.txt")));
}

}  // namespace
