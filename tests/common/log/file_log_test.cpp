/*
 * Checks file_log by comparing whole files, byte for byte, with text built by banner and line. The
 * fixture supplies a temporary directory and a fixed clock, and tests move that clock to choose
 * both the stamps and the day in the file name. Between them the tests follow a log from create
 * through writes and day changes to close, including refused arguments, paths that cannot be
 * opened and a file left with half a line. Several read the file while the log is still open, so a
 * line has to be there when the call returns.
 */
#include "common/log/file_log.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "common/system/path.h"
#include "common/threading/thread.h"
#include "tests/support/file_bytes.h"
#include "tests/support/fixed_clock.h"
#include "tests/support/log_lines.h"
#include "tests/support/temp_dir.h"

namespace {

// Looks at the entry itself without following links, so a dangling link counts as existing. A
// missing path gives false, not an exception.
bool exists(const std::string& p)
{
    std::error_code ignored;
    return std::filesystem::exists(std::filesystem::symlink_status(p, ignored));
}

// Creation also reports false when the directory is already there, so this fails on leftovers. The
// assertion leaves only this helper; the calling test goes on.
void make_dir(const std::string& p) { ASSERT_TRUE(std::filesystem::create_directory(p)) << p; }

std::string banner(const char* word, const char* when)
{
    // The 41 spaces centre the opening text: "Log started at " is 15 characters and the stamp 23,
    // so 41 + 38 + 41 makes the 120 of the rule. "closed" is one shorter and keeps the same
    // indent.
    const std::string rule = std::string(120, '-') + "\r\n";
    return rule + std::string(41, ' ') + "Log " + word + " at " + when + "\r\n" + rule;
}

// Uses the id of the calling thread, so it must run on the thread that logged. A severity such as
// "WARNING   " has to be part of the text passed in.
std::string line(const char* time, const char* text)
{
    char field[32];
    std::snprintf(field, sizeof field, "  0x%08x   ", thread::current_get_tid());
    return time + std::string(field) + text + "\r\n";
}

// A log declared in a test body is destroyed before these members, so its closing banner still
// finds the directory and the fixed clock. The logs directory is not created here; that is left to
// create or to make_dir.
class file_log_test : public testing::Test {
protected:
    std::string logs() const { return dir.file("logs"); }
    std::string day_file(const char* date) const { return logs() + "/server_" + date + ".log"; }

    temp_dir dir;
    fixed_clock clock{make_date_time(2026, 3, 7, 10, 11, 12, 13)};
};

TEST_F(file_log_test, create_opens_the_days_file_with_a_banner_in_a_new_directory)
{
    // Neither level exists yet, so create has to make both.
    const std::string nested = path::combine(logs(), "deeper");
    {
        file_log log;
        ASSERT_TRUE(log.create(nested.c_str(), "server"));
        const std::string file = nested + "/server_2026-03-07.log";
        EXPECT_EQ(read_file_text(file), banner("started", "2026-03-07 10:11:12.013"));
        clock.set(make_date_time(2026, 3, 7, 10, 11, 13, 500));
        log.write("hello %s", "there");
        log.warning("careful");
        EXPECT_EQ(read_file_text(file), banner("started", "2026-03-07 10:11:12.013") +
                                       line("10:11:13.500", "hello there") +
                                       line("10:11:13.500", "WARNING   careful"));
        // Moved on before the scope ends, so that the closing banner cannot pass with the time of
        // the last line.
        clock.set(make_date_time(2026, 3, 7, 10, 12, 0, 7));
    }
    // The destructor closes with a banner at the time of closing.
    EXPECT_EQ(read_file_text(nested + "/server_2026-03-07.log"),
              banner("started", "2026-03-07 10:11:12.013") + line("10:11:13.500", "hello there") +
                  line("10:11:13.500", "WARNING   careful") + banner("closed", "2026-03-07 10:12:00.007"));
}

TEST_F(file_log_test, create_refuses_missing_arguments_and_a_second_file)
{
    file_log log;
    struct case_ {
        const char* name;
        const char* directory;
        const char* base;
    } cases[] = {
        {"null directory", nullptr, "server"},
        {"empty directory", "", "server"},
        {"null base name", "x", nullptr},
        {"empty base name", "x", ""},
    };
    const std::string other = dir.file("other");
    for (const case_& c : cases) {
        SCOPED_TRACE(c.name);
        // The table cannot hold the temporary path, so "x" merely marks a usable directory and is
        // replaced by other. Null and empty are passed on as they are.
        const std::string d = c.directory != nullptr && *c.directory != '\0' ? other : std::string();
        EXPECT_FALSE(log.create(c.directory == nullptr ? nullptr : d.c_str(), c.base));
        EXPECT_FALSE(exists(other));
    }
    ASSERT_TRUE(log.create(logs().c_str(), "server"));
    // A second create on an open log is refused before it makes a directory, and the first file
    // stays in use.
    EXPECT_FALSE(log.create(other.c_str(), "second"));
    EXPECT_FALSE(exists(other));
    log.write("still here");
    EXPECT_NE(read_file_text(day_file("2026-03-07")).find("still here\r\n"), std::string::npos);
}

TEST_F(file_log_test, create_fails_where_no_directory_or_file_can_be_made)
{
    write_file_bytes(dir.file("plain_file"), byte_ramp(4));
    file_log log;
    // Below a file no directory can be made; a directory in the file's place cannot be opened.
    EXPECT_FALSE(log.create(dir.file("plain_file/logs").c_str(), "server"));
    make_dir(logs());
    // A directory bearing the day file's name makes opening fail on its own, with the parent
    // directory in order.
    make_dir(day_file("2026-03-07"));
    EXPECT_FALSE(log.create(logs().c_str(), "server"));
    log.write("dropped");
    // Not open: another base name still works.
    EXPECT_TRUE(log.create(logs().c_str(), "other"));
    EXPECT_EQ(read_file_text(logs() + "/other_2026-03-07.log"), banner("started", "2026-03-07 10:11:12.013"));
}

TEST_F(file_log_test, the_first_line_of_a_new_day_switches_files)
{
    file_log log;
    ASSERT_TRUE(log.create(logs().c_str(), "server"));
    clock.set(make_date_time(2026, 3, 7, 23, 59, 59, 999));
    log.write("last of the day");
    // Only 11 ms later, but on a new date. The switch happens at the next write, so the old file's
    // closing banner carries the new day's time, 2026-03-08 00:00:00.010.
    clock.set(make_date_time(2026, 3, 8, 0, 0, 0, 10));
    log.write("first of the next");
    EXPECT_EQ(read_file_text(day_file("2026-03-07")), banner("started", "2026-03-07 10:11:12.013") +
                                                     line("23:59:59.999", "last of the day") +
                                                     banner("closed", "2026-03-08 00:00:00.010"));
    EXPECT_EQ(read_file_text(day_file("2026-03-08")),
              banner("started", "2026-03-08 00:00:00.010") + line("00:00:00.010", "first of the next"));
}

TEST_F(file_log_test, any_change_of_date_switches_files)
{
    // The first two steps keep the day number at 7 and change only the month, then only the year,
    // so comparing days alone would miss them. The last goes back in time, so a test for a later
    // date would miss it.
    struct case_ {
        const char* name;
        date_time when;
        const char* file;
        const char* stamp;
    } cases[] = {
        {"next month", make_date_time(2026, 4, 7, 1, 0, 0, 0), "2026-04-07", "2026-04-07 01:00:00.000"},
        {"next year", make_date_time(2027, 4, 7, 1, 0, 0, 0), "2027-04-07", "2027-04-07 01:00:00.000"},
        {"backwards", make_date_time(2026, 3, 6, 1, 0, 0, 0), "2026-03-06", "2026-03-06 01:00:00.000"},
    };
    file_log log;
    ASSERT_TRUE(log.create(logs().c_str(), "server"));
    for (const case_& c : cases) {
        SCOPED_TRACE(c.name);
        clock.set(c.when);
        log.write("%s", c.name);
        EXPECT_EQ(read_file_text(day_file(c.file)), banner("started", c.stamp) + line("01:00:00.000", c.name));
    }
    log.close();
    // This file was closed by the write of the following case, hence the 2027 stamp.
    EXPECT_EQ(read_file_text(day_file("2026-04-07")), banner("started", "2026-04-07 01:00:00.000") +
                                                     line("01:00:00.000", "next month") +
                                                     banner("closed", "2027-04-07 01:00:00.000"));
}

TEST_F(file_log_test, a_day_that_cannot_be_opened_ends_output_until_created_again)
{
    file_log log;
    ASSERT_TRUE(log.create(logs().c_str(), "server"));
    // Blocks the file of the 8th, so the switch fails after the file of the 7th has been closed
    // with its banner.
    make_dir(day_file("2026-03-08"));
    clock.set(make_date_time(2026, 3, 8, 0, 0, 1, 0));
    log.write("lost");
    // Yet another date does not bring a retry: after the failed switch the log stays closed until
    // create is called.
    clock.set(make_date_time(2026, 3, 9, 0, 0, 1, 0));
    log.write("lost too");
    EXPECT_FALSE(exists(day_file("2026-03-09")));
    EXPECT_EQ(read_file_text(day_file("2026-03-07")),
              banner("started", "2026-03-07 10:11:12.013") + banner("closed", "2026-03-08 00:00:01.000"));
    EXPECT_TRUE(log.create(logs().c_str(), "server"));
    log.write("back");
    EXPECT_EQ(read_file_text(day_file("2026-03-09")),
              banner("started", "2026-03-09 00:00:01.000") + line("00:00:01.000", "back"));
}

TEST_F(file_log_test, re_creating_on_the_same_day_appends)
{
    file_log log;
    ASSERT_TRUE(log.create(logs().c_str(), "server"));
    log.write("one");
    clock.set(make_date_time(2026, 3, 7, 11, 0, 0, 0));
    log.close();
    clock.set(make_date_time(2026, 3, 7, 12, 0, 0, 0));
    ASSERT_TRUE(log.create(logs().c_str(), "server"));
    log.write("two");
    EXPECT_EQ(read_file_text(day_file("2026-03-07")),
              banner("started", "2026-03-07 10:11:12.013") + line("10:11:12.013", "one") +
                  banner("closed", "2026-03-07 11:00:00.000") + banner("started", "2026-03-07 12:00:00.000") +
                  line("12:00:00.000", "two"));
}

TEST_F(file_log_test, after_close_lines_are_dropped_and_another_directory_may_follow)
{
    file_log log;
    ASSERT_TRUE(log.create(logs().c_str(), "server"));
    log.close();
    log.write("dropped");
    log.error("dropped");
    log.close();  // a second close changes nothing
    // One closing banner only, although close ran twice, and none of the dropped lines.
    const std::string closed = banner("started", "2026-03-07 10:11:12.013") + banner("closed", "2026-03-07 10:11:12.013");
    EXPECT_EQ(read_file_text(day_file("2026-03-07")), closed);

    const std::string elsewhere = dir.file("elsewhere");
    ASSERT_TRUE(log.create(elsewhere.c_str(), "server"));
    log.error("here");
    EXPECT_EQ(read_file_text(elsewhere + "/server_2026-03-07.log"),
              banner("started", "2026-03-07 10:11:12.013") + line("10:11:12.013", "ERROR   here"));
    EXPECT_EQ(read_file_text(day_file("2026-03-07")), closed);
}

TEST_F(file_log_test, a_line_cut_short_by_a_crash_is_ended_before_the_next_banner)
{
    make_dir(logs());
    // Has no line ending, so without the added "\r\n" the banner's rule would continue this line.
    const std::string cut = "10:00:00.000  0x0000002c   half a li";
    write_file_bytes(day_file("2026-03-07"), std::vector<unsigned char>(cut.begin(), cut.end()));
    file_log log;
    ASSERT_TRUE(log.create(logs().c_str(), "server"));
    EXPECT_EQ(read_file_text(day_file("2026-03-07")), cut + "\r\n" + banner("started", "2026-03-07 10:11:12.013"));
}

}  // namespace
