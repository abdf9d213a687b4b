/*
 * Exercises the filesystem functions on real files in a temp_dir: existence checks, creation of
 * nested directories, listings, and plain and recursive deletion. Results are judged by return
 * values, by the lists filled in, and by the state of the disk. is_dir asks the standard library
 * for that state, because directory_exists also gives true for a file and could not prove that a
 * directory was made.
 */
#include "common/system/filesystem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "common/system/path.h"
#include "tests/support/file_bytes.h"
#include "tests/support/file_links.h"
#include "tests/support/temp_dir.h"

namespace {

class filesystem_test : public testing::Test {
protected:
    std::string at(const std::string& name) const { return path::combine(dir.path(), name); }

    void make_file(const std::string& name) const { write_file_bytes(at(name), byte_ramp(10)); }
    // create_directory makes a single level and returns false when the directory is already there,
    // so a missing parent or a repeated name fails the assertion.
    void make_dir(const std::string& name) const { ASSERT_TRUE(std::filesystem::create_directory(at(name))) << name; }
    static bool is_dir(const std::string& p)
    {
        // symlink_status looks at the link itself, so a link to a directory gives false. An error
        // goes into ignored instead of being thrown, and a missing path simply gives false.
        std::error_code ignored;
        return std::filesystem::is_directory(std::filesystem::symlink_status(p, ignored));
    }
    // Directory entries come in no fixed order, so both sides of a comparison pass through here.
    // The parameter is a copy, and the caller's vector keeps its order.
    static std::vector<std::string> sorted(std::vector<std::string> v)
    {
        std::sort(v.begin(), v.end());
        return v;
    }

    temp_dir dir;
};

TEST_F(filesystem_test, empty_paths_are_refused)
{
    std::vector<std::string> list{"kept"};
    EXPECT_FALSE(filesystem::file_exists(""));
    EXPECT_FALSE(filesystem::directory_exists(""));
    EXPECT_FALSE(filesystem::directory_create(""));
    EXPECT_FALSE(filesystem::directory_delete(""));
    EXPECT_FALSE(filesystem::directory_delete("", true));
    EXPECT_FALSE(filesystem::file_delete(""));
    EXPECT_FALSE(filesystem::directory_get_files("", list));
    EXPECT_FALSE(filesystem::directory_get_subdirs("", list));
    // An empty path leaves the list as it was, unlike a missing directory, for which the list is
    // emptied.
    EXPECT_EQ(list, std::vector<std::string>{"kept"});
}

TEST_F(filesystem_test, exists_counts_files_and_directories_alike)
{
    make_file("file");
    make_dir("dir");
    struct case_ {
        const char* name;
        bool expected;
    } cases[] = {{"file", true}, {"dir", true}, {"missing", false}};
    for (const case_& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(filesystem::file_exists(at(c.name)), c.expected);
        // For the name file this expects true: neither function tells a file from a directory.
        EXPECT_EQ(filesystem::directory_exists(at(c.name)), c.expected);
    }
}

TEST_F(filesystem_test, create_makes_every_missing_level)
{
    const std::string a = at("a"), b = path::combine(a, "b"), c = path::combine(b, "c");
    // Neither a nor anything below it exists yet, so this one call has to make three levels.
    EXPECT_TRUE(filesystem::directory_create(c));
    EXPECT_TRUE(is_dir(a));
    EXPECT_TRUE(is_dir(b));
    EXPECT_TRUE(is_dir(c));
    // Every parent exists now: one more directory, and an existing one is success.
    EXPECT_TRUE(filesystem::directory_create(path::combine(c, "d")));
    EXPECT_TRUE(is_dir(path::combine(c, "d")));
    EXPECT_TRUE(filesystem::directory_create(c));
    // A trailing separator names the same directory.
    EXPECT_TRUE(filesystem::directory_create(at("e") + path::SEPARATOR));
    EXPECT_TRUE(is_dir(at("e")));
}

TEST_F(filesystem_test, create_takes_a_file_of_that_name_as_existing)
{
    make_file("taken");
    // Success means that something of that name exists, not that it is a directory; the next check
    // shows the file was left in place.
    EXPECT_TRUE(filesystem::directory_create(at("taken")));
    EXPECT_FALSE(is_dir(at("taken")));
    // Below a file nothing can be made.
    EXPECT_FALSE(filesystem::directory_create(path::combine(at("taken"), "sub")));
}

TEST_F(filesystem_test, listing_splits_files_and_subdirectories)
{
    // Null means that links can be made; otherwise this is the reason they cannot. Without links
    // the rest of the listing is still checked, and the skip is raised at the end.
    const char* no_links = links_unavailable();
    make_file("a.txt");
    make_file(".hidden");
    make_dir("sub");
    make_dir("sub2");
    std::vector<std::string> expected_files{at(".hidden"), at("a.txt")};
    std::vector<std::string> expected_subdirs{at("sub"), at("sub2")};
    // A link is listed by the kind of its target: link_to_file among the files, link_to_dir among
    // the subdirectories.
    if (no_links == nullptr) {
        ASSERT_TRUE(make_directory_link(at("sub"), at("link_to_dir")));
        ASSERT_TRUE(make_file_link(at("a.txt"), at("link_to_file")));
        expected_files.push_back(at("link_to_file"));
        expected_subdirs.push_back(at("link_to_dir"));
    }

    // Both spellings of the directory must give the same full paths, so a trailing separator may
    // not end up doubled in the results.
    for (const std::string& given : {dir.path(), dir.path() + path::SEPARATOR}) {
        SCOPED_TRACE(given);
        // The stale entries would survive in a listing that appended to the list instead of
        // replacing its contents.
        std::vector<std::string> files{"stale"}, subdirs{"stale"};
        ASSERT_TRUE(filesystem::directory_get_files(given, files));
        ASSERT_TRUE(filesystem::directory_get_subdirs(given, subdirs));
        EXPECT_EQ(sorted(files), sorted(expected_files));
        EXPECT_EQ(sorted(subdirs), sorted(expected_subdirs));
    }
    if (no_links != nullptr) GTEST_SKIP() << "the links are left out of the listing: " << no_links;
}

TEST_F(filesystem_test, listing_a_missing_or_empty_directory)
{
    make_dir("empty");
    make_file("file");
    struct case_ {
        const char* name;
        bool expected;
    } cases[] = {{"empty", true}, {"missing", false}, {"file", false}};
    for (const case_& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> files{"stale"}, subdirs{"stale"};
        EXPECT_EQ(filesystem::directory_get_files(at(c.name), files), c.expected);
        EXPECT_EQ(filesystem::directory_get_subdirs(at(c.name), subdirs), c.expected);
        // The lists are empty after a failure too, so only the return value tells an empty
        // directory from a missing one or from a file.
        EXPECT_TRUE(files.empty());
        EXPECT_TRUE(subdirs.empty());
    }
}

TEST_F(filesystem_test, delete_one_directory_and_one_file)
{
    make_dir("empty");
    make_dir("full");
    make_file("full/x");
    EXPECT_TRUE(filesystem::directory_delete(at("empty")));
    EXPECT_FALSE(filesystem::file_exists(at("empty")));
    // A directory with content is refused unless the delete is recursive, and leaving the flag out
    // gives the same result as false.
    EXPECT_FALSE(filesystem::directory_delete(at("full")));
    EXPECT_FALSE(filesystem::directory_delete(at("full"), false));
    EXPECT_TRUE(is_dir(at("full")));
    // file_delete refuses a directory, and two lines on it refuses a name that it has already
    // removed.
    EXPECT_FALSE(filesystem::file_delete(at("full")));
    EXPECT_TRUE(filesystem::file_delete(at("full/x")));
    EXPECT_FALSE(filesystem::file_delete(at("full/x")));
    EXPECT_FALSE(filesystem::directory_delete(at("missing")));
}

TEST_F(filesystem_test, recursive_delete_removes_the_whole_tree)
{
    const std::string tree = at("tree"), a = path::combine(tree, "a");
    ASSERT_TRUE(filesystem::directory_create(path::combine(a, "b")));
    ASSERT_TRUE(filesystem::directory_create(path::combine(tree, "c")));
    // make_file puts the temporary directory in front, so these names are relative and cannot use
    // the full paths held in tree and a.
    make_file(path::combine("tree", "top.txt"));
    make_file(path::combine(path::combine("tree", "a"), "mid.txt"));
    make_file(path::combine(path::combine(path::combine("tree", "a"), "b"), "deep.txt"));
    // A sibling of the tree, there to show that the delete stays below its root.
    make_file("beside.txt");
    EXPECT_TRUE(filesystem::directory_delete(tree, true));
    EXPECT_FALSE(filesystem::file_exists(tree));
    EXPECT_TRUE(filesystem::file_exists(at("beside.txt")));
}

TEST_F(filesystem_test, recursive_delete_of_a_missing_directory_fails)
{
    EXPECT_FALSE(filesystem::directory_delete(at("missing"), true));
}

}  // namespace
