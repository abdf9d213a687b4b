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

#include "common/system/date_time_provider.h"
#include "tests/support/file_bytes.h"
#include "tests/support/fixed_clock.h"
#include "tests/support/log_lines.h"
#include "tests/support/temp_dir.h"

namespace {

std::string today()
{
    const date_time now = g_date_time_provider->now();
    char date[16];
    std::snprintf(date, sizeof date, "%04u-%02u-%02u", now.get_year(), now.get_month(), now.get_day());
    return date;
}

// A child process logs from several threads and reports each line whose call has
// returned through a pipe; it is killed with SIGKILL mid-flight. The file must hold
// only whole lines, every reported one among them.
TEST(file_log_posix, lines_returned_before_a_kill_are_all_in_the_file_and_whole)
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

// A FIFO in the day file's place has no peer to wait for: create fails at once.
TEST(file_log_posix, a_fifo_in_place_of_the_days_file_is_refused_at_once)
{
    temp_dir dir;
    fixed_clock clock(make_date_time(2026, 3, 7, 10, 11, 12, 13));
    const std::string fifo = dir.file("server_2026-03-07.log");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    file_log log;
    EXPECT_FALSE(log.create(dir.path().c_str(), "server"));
    log.write("dropped");
    EXPECT_TRUE(log.create(dir.path().c_str(), "other"));
}

}  // namespace
