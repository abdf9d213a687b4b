/*
 * Tables of inputs and expected results for path::combine and path::parent, which are tested as
 * operations on text: the paths need not exist. Inputs and expectations both pass through native,
 * so the same rows serve either separator.
 */
#include "common/system/path.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The cases are written with the backslash as the separator and the slash as an
// ordinary character; on a platform whose separator is the slash the two swap roles.
std::string native(const char* text)
{
    std::string result = text;
    if (path::SEPARATOR == '\\') return result;
    // Both replacements share one pass, since a second pass would undo the first. With the slash
    // as separator, C:/logs\a becomes C:\logs/a.
    for (char& c : result) {
        if (c == '\\')
            c = path::SEPARATOR;
        else if (c == path::SEPARATOR)
            c = '\\';
    }
    return result;
}

TEST(path, combine_joins_with_exactly_one_separator)
{
    struct case_ {
        const char* name;
        const char* directory;
        const char* file;
        const char* expected;
    } cases[] = {
        {"plain", "C:\\logs", "a.txt", "C:\\logs\\a.txt"},
        {"directory ends with the separator", "C:\\logs\\", "a.txt", "C:\\logs\\a.txt"},
        {"empty directory", "", "a.txt", "a.txt"},
        {"empty name", "C:\\logs", "", "C:\\logs"},
        {"both empty", "", "", ""},
        {"the other slash is ordinary", "C:/logs", "a", "C:/logs\\a"},
        {"a separator leading the name stays", "C:\\logs", "\\a", "C:\\logs\\\\a"},
        {"root directory", "\\", "a", "\\a"},
    };
    // A separator that ends the directory is reused, while one that leads the name is kept beside
    // the added one: C:\logs and \a give two in a row.
    for (const case_& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(path::combine(native(c.directory), native(c.file)), native(c.expected));
    }
}

TEST(path, parent_cuts_the_last_element)
{
    struct case_ {
        const char* name;
        const char* path;
        const char* expected;
    } cases[] = {
        {"two levels", "C:\\a\\b", "C:\\a"},
        {"two levels, trailing separator", "C:\\a\\b\\", "C:\\a"},
        {"one level", "C:\\a", "C:"},
        {"drive root", "C:\\", "C:"},
        {"element under the root", "\\a", "\\"},
        {"no separator", "abc", "abc"},
        {"single character", "a", "a"},
        {"root alone", "\\", "\\"},
        {"empty", "", ""},
        {"the other slash is ordinary", "C:/a/b", "C:/a/b"},
    };
    for (const case_& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(path::parent(native(c.path)), native(c.expected));
    }
}

}  // namespace
