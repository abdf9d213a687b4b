/*
 * Checks the exact bytes console_output sends to standard output: colour codes on a terminal,
 * plain text otherwise. A pseudo-terminal or a pipe takes the place of standard output while a
 * body runs, and the object is built inside that body so that it meets the replacement. One table
 * of colour cases serves both the coloured and the plain test. NO_COLOR is set or cleared before
 * anything is written and put back afterwards.
 */
#include "common/log/console_output.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>

#include "tests/support/fd_capture.h"

namespace {

// A pseudo-terminal whose slave side stands in as standard output while a body runs.
class fake_terminal {
public:
    fake_terminal()
    {
        // O_NOCTTY keeps the terminal from becoming the test process's controlling one. The slave
        // can be opened only after grantpt and unlockpt; if a step fails, slave_ stays -1 and ok()
        // is false.
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) return;
        slave_ = ::open(::ptsname(master_), O_RDWR | O_NOCTTY);
    }
    ~fake_terminal()
    {
        if (slave_ >= 0) ::close(slave_);
        if (master_ >= 0) ::close(master_);
    }
    bool ok() const { return slave_ >= 0; }

    // What the terminal received from the body's writes to standard output.
    std::string run(const std::function<void()>& body)
    {
        // Sends out what the test program has buffered, which could otherwise land in the
        // terminal.
        std::fflush(stdout);
        const int saved = ::dup(STDOUT_FILENO);
        ::dup2(slave_, STDOUT_FILENO);
        // Nothing here flushes standard output after this, so the body must have its text written
        // out when it returns.
        body();
        ::dup2(saved, STDOUT_FILENO);
        ::close(saved);
        // A marker after the body's output tells where it ends; the wait only bounds a
        // terminal that lost it.
        static const char marker = '\x02';
        if (::write(slave_, &marker, 1) != 1) return "marker not written";
        std::string out;
        pollfd p{master_, POLLIN, 0};
        char buffer[1024];
        // Reads until the marker is last; a wait of five seconds without data, or a failed read,
        // ends the loop early.
        while ((out.empty() || out.back() != marker) && ::poll(&p, 1, 5000) == 1) {
            const ssize_t n = ::read(master_, buffer, sizeof buffer);
            if (n <= 0) break;
            out.append(buffer, static_cast<size_t>(n));
        }
        if (out.empty() || out.back() != marker) return "output incomplete: " + out;
        out.pop_back();
        return out;
    }

private:
    int master_ = -1;
    int slave_ = -1;
};

// Sets or clears NO_COLOR for a test and puts back what was there.
class no_color_setting {
public:
    explicit no_color_setting(const char* value)
    {
        // Copied before the change, because setenv and unsetenv may invalidate the string getenv
        // returned.
        if (const char* old = ::getenv("NO_COLOR")) saved_ = old, had_ = true;
        if (value != nullptr)
            ::setenv("NO_COLOR", value, 1);
        else
            ::unsetenv("NO_COLOR");
    }
    ~no_color_setting()
    {
        if (had_)
            ::setenv("NO_COLOR", saved_.c_str(), 1);
        else
            ::unsetenv("NO_COLOR");
    }

private:
    std::string saved_;
    // Tells a variable that was set to an empty string from one that was not set.
    bool had_ = false;
};

struct colour_case {
    const char* name;
    int foreground;
    int background;  // -1: the foreground-only form
    const char* coloured;
};

// A background code is the foreground code plus 10: blue is 94 in front and 104 behind, black 30
// and 40. A foreground outside the named colours, such as 42, gives black.
const colour_case colour_cases[] = {
    {"red", color_red, -1, "\x1b[91mtext\x1b[0m"},
    {"green", color_green, -1, "\x1b[92mtext\x1b[0m"},
    {"yellow keeps the background", color_yellow, -1, "\x1b[93mtext\x1b[0m"},
    {"blue", color_blue, -1, "\x1b[94mtext\x1b[0m"},
    {"magenta", color_magenta, -1, "\x1b[95mtext\x1b[0m"},
    {"cyan", color_cyan, -1, "\x1b[96mtext\x1b[0m"},
    {"white", color_white, -1, "\x1b[97mtext\x1b[0m"},
    {"no colour is black", 0, -1, "\x1b[30mtext\x1b[0m"},
    {"out of range is black", 42, -1, "\x1b[30mtext\x1b[0m"},
    {"green on white", color_green, color_white, "\x1b[92m\x1b[107mtext\x1b[0m"},
    {"red on blue", color_red, color_blue, "\x1b[91m\x1b[104mtext\x1b[0m"},
    {"black on black", 0, 0, "\x1b[30m\x1b[40mtext\x1b[0m"},
};

void write_case(console_output& out, const colour_case& c)
{
    if (c.background < 0)
        out.write("text", static_cast<e_console_color>(c.foreground));
    else
        out.write("text", static_cast<e_console_color>(c.foreground), static_cast<e_console_color>(c.background));
}

TEST(console_output_posix, colours_a_terminal_and_returns_to_its_own_colours)
{
    fake_terminal terminal;
    if (!terminal.ok()) GTEST_SKIP() << "no pseudo-terminal available";
    no_color_setting colour(nullptr);
    for (const colour_case& c : colour_cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(terminal.run([&] {
            console_output out;
            write_case(out, c);
        }),
                  c.coloured);
    }
    // Plain text after colours needs no codes: every coloured write already went back.
    EXPECT_EQ(terminal.run([] {
        console_output out;
        out.write("a", color_red);
        out.write("b");
    }),
              "\x1b[91ma\x1b[0mb");
}

TEST(console_output_posix, writes_plain_text_without_a_terminal_or_with_no_color)
{
    fake_terminal terminal;
    // Each variant has one reason for plain text: a pipe with NO_COLOR cleared, then a terminal
    // with NO_COLOR set.
    for (int variant = 0; variant < 2; ++variant) {
        if (variant == 1 && !terminal.ok()) continue;
        SCOPED_TRACE(variant == 0 ? "pipe" : "terminal with NO_COLOR");
        no_color_setting colour(variant == 0 ? nullptr : "1");
        for (const colour_case& c : colour_cases) {
            SCOPED_TRACE(c.name);
            const auto body = [&] {
                console_output out;
                write_case(out, c);
                out.write(" plain");
            };
            EXPECT_EQ(variant == 0 ? captured_fd_output(STDOUT_FILENO, body) : terminal.run(body), "text plain");
        }
    }
}

TEST(console_output_posix, output_closed_at_construction_makes_every_write_a_no_op)
{
    no_color_setting colour(nullptr);
    const std::string seen = captured_fd_output(STDOUT_FILENO, [] {
        // Standard output is closed while the object is made, then a pipe again.
        const int saved = ::dup(STDOUT_FILENO);
        ::close(STDOUT_FILENO);
        // Built while standard output is closed. The pipe is back before the writes, so text would
        // reach it if the object looked at the descriptor again.
        console_output out;
        ::dup2(saved, STDOUT_FILENO);
        ::close(saved);
        out.write("plain");
        out.write("one", color_red);
        out.write("two", color_green, color_white);
        out.write(nullptr);
    });
    EXPECT_EQ(seen, "");
}

}  // namespace
