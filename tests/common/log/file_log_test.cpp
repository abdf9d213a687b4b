#include "common/log/file_log.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "common/threading/thread.h"
#include "tests/support/file_bytes.h"
#include "tests/support/fixed_clock.h"
#include "tests/support/log_lines.h"
#include "tests/support/run_command.h"

namespace {

bool exists(const std::string& p)
{
    struct stat info;
    return ::lstat(p.c_str(), &info) == 0;
}

std::string banner(const char* word, const char* when)
{
    const std::string rule = std::string(120, '-') + "\r\n";
    return rule + std::string(41, ' ') + "Log " + word + " at " + when + "\r\n" + rule;
}

std::string line(const char* time, const char* text)
{
    char field[32];
    std::snprintf(field, sizeof field, "  0x%08x   ", thread::current_get_tid());
    return time + std::string(field) + text + "\r\n";
}

std::string today()
{
    const date_time now = g_date_time_provider->now();
    char date[16];
    std::snprintf(date, sizeof date, "%04u-%02u-%02u", now.get_year(), now.get_month(), now.get_day());
    return date;
}

class file_log_test : public testing::Test {
protected:
    std::string logs() const { return dir.file("logs"); }
    std::string day_file(const char* date) const { return logs() + "/server_" + date + ".log"; }

    temp_dir dir;
    fixed_clock clock{make_date_time(2026, 3, 7, 10, 11, 12, 13)};
};

TEST_F(file_log_test, create_opens_the_days_file_with_a_banner_in_a_new_directory)
{
    const std::string nested = logs() + "/deeper";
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
        const std::string d = c.directory != nullptr && *c.directory != '\0' ? other : std::string();
        EXPECT_FALSE(log.create(c.directory == nullptr ? nullptr : d.c_str(), c.base));
        EXPECT_FALSE(exists(other));
    }
    ASSERT_TRUE(log.create(logs().c_str(), "server"));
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
    ASSERT_EQ(::mkdir(logs().c_str(), 0777), 0);
    ASSERT_EQ(::mkdir(day_file("2026-03-07").c_str(), 0777), 0);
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
    EXPECT_EQ(read_file_text(day_file("2026-04-07")), banner("started", "2026-04-07 01:00:00.000") +
                                                     line("01:00:00.000", "next month") +
                                                     banner("closed", "2027-04-07 01:00:00.000"));
}

TEST_F(file_log_test, a_day_that_cannot_be_opened_ends_output_until_created_again)
{
    file_log log;
    ASSERT_TRUE(log.create(logs().c_str(), "server"));
    ASSERT_EQ(::mkdir(day_file("2026-03-08").c_str(), 0777), 0);
    clock.set(make_date_time(2026, 3, 8, 0, 0, 1, 0));
    log.write("lost");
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
    const std::string closed = banner("started", "2026-03-07 10:11:12.013") + banner("closed", "2026-03-07 10:11:12.013");
    EXPECT_EQ(read_file_text(day_file("2026-03-07")), closed);

    const std::string elsewhere = dir.file("elsewhere");
    ASSERT_TRUE(log.create(elsewhere.c_str(), "server"));
    log.error("here");
    EXPECT_EQ(read_file_text(elsewhere + "/server_2026-03-07.log"),
              banner("started", "2026-03-07 10:11:12.013") + line("10:11:12.013", "ERROR   here"));
    EXPECT_EQ(read_file_text(day_file("2026-03-07")), closed);
}

// A child process logs from several threads and reports each line whose call has
// returned through a pipe; it is killed with SIGKILL mid-flight. The file must hold
// only whole lines, every reported one among them.
TEST(file_log_kill, lines_returned_before_a_kill_are_all_in_the_file_and_whole)
{
    constexpr int THREADS = 4;
    constexpr std::size_t WANTED = 3000;  // reported lines before the kill
    temp_dir dir;
    const std::string day = today();
    int report[2];
    ASSERT_EQ(::pipe(report), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(report[0]);
        file_log log;
        if (!log.create(dir.path().c_str(), "killed")) ::_exit(2);
        const std::string padding(150, 'p');  // long lines make a torn write likelier to show
        std::vector<std::thread> threads;
        for (int t = 0; t < THREADS; ++t)
            threads.emplace_back([&, t] {
                for (int i = 0;; ++i) {
                    log.write("thread %d line %d %s", t, i, padding.c_str());
                    const int record[2] = {t, i};
                    if (::write(report[1], record, sizeof record) != sizeof record) ::_exit(3);
                }
            });
        for (std::thread& th : threads) th.join();
        ::_exit(0);
    }
    ::close(report[1]);

    std::vector<std::pair<int, int>> returned;
    const auto read_records = [&](bool until_end) {
        pollfd p{report[0], POLLIN, 0};
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (until_end || returned.size() < WANTED) {
            if (std::chrono::steady_clock::now() > deadline || ::poll(&p, 1, 1000) < 0) return;
            int record[2];
            const ssize_t n = ::read(report[0], record, sizeof record);
            if (n == 0) return;  // the child is gone and the pipe drained
            if (n == sizeof record) returned.emplace_back(record[0], record[1]);
        }
    };
    read_records(false);
    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    read_records(true);
    ::close(report[0]);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "child ended with status " << status;
    ASSERT_GE(returned.size(), WANTED);

    // A run across midnight splits the lines over two files; such a run proves nothing here.
    if (today() != day) GTEST_SKIP() << "the day changed during the run";
    const std::string text = read_file_text(dir.file("killed_" + day + ".log"));
    ASSERT_GE(text.size(), 2u);

    const std::string padding(150, 'p');
    std::set<std::pair<int, int>> in_file;
    std::vector<int> next(THREADS, 0);
    std::size_t start = 0, lines = 0;
    for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2, ++lines) {
        const std::string one = text.substr(start, end + 2 - start);
        if (lines < 3) continue;  // the opening banner
        std::string time, tid, rest;
        ASSERT_TRUE(split_log_line(one, time, tid, rest)) << "line " << lines << ": " << one;
        int t = -1, i = -1;
        ASSERT_EQ(std::sscanf(rest.c_str(), "thread %d line %d", &t, &i), 2) << one;
        ASSERT_TRUE(t >= 0 && t < THREADS) << one;
        ASSERT_EQ(rest, "thread " + std::to_string(t) + " line " + std::to_string(i) + " " + padding) << one;
        // Each thread's lines follow each other without a gap.
        ASSERT_EQ(i, next[t]) << "thread " << t;
        ++next[t];
        in_file.emplace(t, i);
    }
    for (const auto& r : returned) ASSERT_EQ(in_file.count(r), 1u) << "thread " << r.first << " line " << r.second;
    // The kernel may stop the write in flight at a page boundary when the kill comes:
    // the call never returned, and at most that one line is cut, at the very end.
    const std::string tail = text.substr(start);
    EXPECT_LT(tail.size(), 27u + 150u + 20u) << tail;
    EXPECT_TRUE(tail.empty() || std::isdigit(static_cast<unsigned char>(tail[0]))) << tail;

    // The next log on that file starts its banner on a line of its own.
    {
        file_log log;
        ASSERT_TRUE(log.create(dir.path().c_str(), "killed"));
    }
    if (today() != day) GTEST_SKIP() << "the day changed during the run";
    const std::string after = read_file_text(dir.file("killed_" + day + ".log"));
    ASSERT_GT(after.size(), text.size());
    EXPECT_EQ(after.compare(0, text.size(), text), 0);
    const std::string rule = std::string(120, '-') + "\r\n";
    EXPECT_EQ(after.substr(text.size(), (tail.empty() ? 0 : 2) + rule.size()), (tail.empty() ? "" : "\r\n") + rule);
}

TEST_F(file_log_test, a_line_cut_short_by_a_crash_is_ended_before_the_next_banner)
{
    ASSERT_EQ(::mkdir(logs().c_str(), 0777), 0);
    const std::string cut = "10:00:00.000  0x0000002c   half a li";
    write_file_bytes(day_file("2026-03-07"), std::vector<unsigned char>(cut.begin(), cut.end()));
    file_log log;
    ASSERT_TRUE(log.create(logs().c_str(), "server"));
    EXPECT_EQ(read_file_text(day_file("2026-03-07")), cut + "\r\n" + banner("started", "2026-03-07 10:11:12.013"));
}

}  // namespace
