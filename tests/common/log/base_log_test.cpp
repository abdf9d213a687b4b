/*
 * Pins down the line base_log makes of a message: time, thread identifier, an optional type word,
 * the message and CR LF, held in a 4096-byte buffer. recording_log takes the place of a real sink
 * by overriding write_out, where it copies the finished line with its stamp and watches for
 * overlapping calls. The tests log through write, warning or error and compare what was recorded,
 * with a fixed clock except in the test with several threads at once. Tables of cases cover
 * formatting, the escaping of arguments and the cut at the buffer's end.
 */
#include "common/log/base_log.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "common/threading/thread.h"
#include "tests/support/fixed_clock.h"
#include "tests/support/log_lines.h"

namespace {

// Keeps every line it is handed, and checks that no two hand-offs overlap.
class recording_log : public base_log {
public:
    std::vector<std::string> lines;
    std::vector<date_time> stamps;
    // Counts the calls now in write_out. It is atomic because a log that failed to keep its calls
    // apart would change it from several threads; lines and stamps have no guard and rely on one
    // call at a time.
    std::atomic<int> inside{0};
    std::atomic<bool> overlapped{false};
    bool length_matches_text = true;

    std::uint32_t last_length() const { return line_length; }
    // Points at the log's own memory, which the next line overwrites, so a test that compares
    // later has to copy the text first.
    const char* buffer() const { return line_buffer; }
    const date_time& last_stamp() const { return stamp; }

private:
    void write_out() override
    {
        // fetch_add returns the value from before, so anything but 0 means another call has not
        // left yet.
        if (inside.fetch_add(1) != 0) overlapped = true;
        // strlen stops at the first null byte, so a null inside the text or a wrongly placed
        // terminator shows as a different length.
        if (std::strlen(line_buffer) != line_length) length_matches_text = false;
        lines.emplace_back(line_buffer, line_length);
        stamps.push_back(stamp);
        inside.fetch_sub(1);
    }
};

// Called through a member pointer: formats the compiler must not check, such as an
// empty one or null, reach the log as they are.
using log_call = void (base_log::*)(const char*, ...);

// Two spaces, 0x with eight digits and three spaces make 15 characters. The identifier is that of
// the calling thread, so the field must be made on the thread that writes the line.
std::string thread_field()
{
    char field[32];
    std::snprintf(field, sizeof field, "  0x%08x   ", thread::current_get_tid());
    return field;
}

class base_log_test : public testing::Test {
protected:
    fixed_clock clock{make_date_time(2026, 3, 7, 13, 5, 9, 42)};
    recording_log log;
};

TEST_F(base_log_test, lines_carry_time_thread_type_word_and_message)
{
    const std::string head = "13:05:09.042" + thread_field();
    struct case_ {
        const char* name;
        log_call call;
        const char* format;
        std::string expected;
    } cases[] = {
        {"write", &base_log::write, "x", head + "x\r\n"},
        {"warning", &base_log::warning, "x", head + "WARNING   x\r\n"},
        {"error", &base_log::error, "x", head + "ERROR   x\r\n"},
        {"empty write", &base_log::write, "", head + "\r\n"},
        {"empty warning", &base_log::warning, "", head + "WARNING   \r\n"},
        {"empty error", &base_log::error, "", head + "ERROR   \r\n"},
    };
    // Confirms the header length that other tests use as 27: 12 characters of time and 15 of
    // thread field, then x and CR LF, make 30.
    ASSERT_EQ(cases[0].expected.size(), 30u);
    for (const case_& c : cases) {
        SCOPED_TRACE(c.name);
        log.lines.clear();
        (log.*c.call)(c.format);
        ASSERT_EQ(log.lines.size(), 1u);
        EXPECT_EQ(log.lines[0], c.expected);
        EXPECT_EQ(log.last_length(), c.expected.size());
    }
    EXPECT_TRUE(log.length_matches_text);
}

TEST_F(base_log_test, arguments_are_formatted_into_the_message)
{
    log.write("a=%d b=%s c=%05.1f", -3, "text", 2.25);
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0], "13:05:09.042" + thread_field() + "a=-3 b=text c=002.2\r\n");
}

// A message's text: the line without its 27-character header and CR LF.
std::string message_of(const std::vector<std::string>& lines)
{
    // An empty message gives 29 characters, the header and CR LF. For anything shorter the
    // caller's comparison fails with a readable text instead of substr throwing.
    if (lines.size() != 1 || lines[0].size() < 29) return "<no single line>";
    return lines[0].substr(27, lines[0].size() - 29);
}

// The target's C library prints a pointer as its hexadecimal digits alone, upper case,
// zero-padded to the pointer's width; the messages put "0x" in front themselves.
TEST_F(base_log_test, pointers_print_as_their_upper_case_digits_padded_to_the_pointer_width)
{
    void* const known = reinterpret_cast<void*>(static_cast<std::uintptr_t>(0x1234abcdu));
    void* const highest = reinterpret_cast<void*>(~static_cast<std::uintptr_t>(0));
    void* const nothing = nullptr;
    struct case_ {
        const char* name;
        // Each row holds a function because the rows pass different numbers and types of
        // arguments, which one variadic call in the loop could not do.
        std::function<void(base_log&)> call;
        const char* expected_32;  // pointers of 4 bytes
        const char* expected_64;  // pointers of 8 bytes
    };
    // There are two digits to a byte, so 1234ABCD stands alone at 4 bytes and gets eight zeros in
    // front at 8. A field width counts the padded digits: %20p adds 12 spaces to 8 digits or 4 to
    // 16, on the right with the minus flag.
    const case_ cases[] = {
        {"a known pointer", [&](base_log& l) { l.write("ptr = 0x%p", known); }, "ptr = 0x1234ABCD",
         "ptr = 0x000000001234ABCD"},
        {"null", [&](base_log& l) { l.write("ptr = 0x%p", nothing); }, "ptr = 0x00000000", "ptr = 0x0000000000000000"},
        {"every digit set", [&](base_log& l) { l.write("0x%p", highest); }, "0xFFFFFFFF", "0xFFFFFFFFFFFFFFFF"},
        {"two pointers among other values",
         [&](base_log& l) {
             l.write("voxsift_engine.analyze_memory -- in buffer = 0x%p, in buffer size = %u, out buffer = 0x%p, "
                     "feature count = %u, framesize = %u",
                     known, 16000u, nothing, 20u, 20u);
         },
         "voxsift_engine.analyze_memory -- in buffer = 0x1234ABCD, in buffer size = 16000, out buffer = 0x00000000, "
         "feature count = 20, framesize = 20",
         "voxsift_engine.analyze_memory -- in buffer = 0x000000001234ABCD, in buffer size = 16000, out buffer = "
         "0x0000000000000000, feature count = 20, framesize = 20"},
        {"after a string argument", [&](base_log& l) { l.warning("('%s') ptr = 0x%p", "call 7", known); },
         "WARNING   ('call 7') ptr = 0x1234ABCD", "WARNING   ('call 7') ptr = 0x000000001234ABCD"},
        {"in a field wider than the digits", [&](base_log& l) { l.write("[%20p][%-20p]", known, known); },
         "[            1234ABCD][1234ABCD            ]", "[    000000001234ABCD][000000001234ABCD    ]"},
    };
    for (const case_& c : cases) {
        SCOPED_TRACE(c.name);
        log.lines.clear();
        c.call(log);
        EXPECT_EQ(message_of(log.lines), sizeof(void*) == 4 ? c.expected_32 : c.expected_64);
    }
}

// Every other conversion prints as printf prints it, in the same place of the line.
TEST_F(base_log_test, every_other_conversion_prints_as_printf_prints_it)
{
    const log_call unchecked = &base_log::write;
    // The %n row passes this variable's address. It must still be -1 after the loop, which shows
    // that no count was stored through an argument.
    int written_back = -1;
    struct case_ {
        const char* name;
        std::function<void(base_log&)> call;
        const char* expected;
    };
    // Some results come from narrowing: %hhd turns 300 into 300 - 256 = 44, and %hu turns 70000
    // into 70000 - 65536 = 4464. A negative width from the arguments means left alignment, so -3
    // and 9 print as 9 and two spaces.
    const case_ cases[] = {
        {"integers", [](base_log& l) { l.write("%d %i %u %x %X %o %+d % d", -7, 42, 42u, 255u, 255u, 8u, 5, 5); },
         "-7 42 42 ff FF 10 +5  5"},
        {"widths and lengths",
         [](base_log& l) {
             l.write("%lld %llu %ld %zu %jd %td %hhd %hu", -9000000000LL, 18000000000ULL, -5L, static_cast<std::size_t>(7),
                     static_cast<std::intmax_t>(-1), static_cast<std::ptrdiff_t>(3), 300, 70000);
         },
         "-9000000000 18000000000 -5 7 -1 3 44 4464"},
        {"padding and precision", [](base_log& l) { l.write("[%5s][%-5s][%.2s][%05d][%-4u]", "ab", "ab", "abc", 42, 7u); },
         "[   ab][ab   ][ab][00042][7   ]"},
        {"widths from the arguments", [](base_log& l) { l.write("[%*d][%-*d][%.*f][%*d]", 4, 1, 4, 2, 2, 3.14159, -3, 9); },
         "[   1][2   ][3.14][9  ]"},
        {"floating point", [](base_log& l) { l.write("%.3e %g %Lf %05.1f", 1234.5, 0.5, 2.5L, 2.25); },
         "1.234e+03 0.5 2.500000 002.2"},
        {"characters and percent", [](base_log& l) { l.write("%c%c 100%%", 'o', 'k'); }, "ok 100%"},
        {"empty string", [](base_log& l) { l.write("[%s]", ""); }, "[]"},
        {"no conversion printf knows", [&](base_log& l) { (l.*unchecked)("100%y and 5%; left"); }, "100%y and 5%; left"},
        {"a trailing percent", [&](base_log& l) { (l.*unchecked)("50%"); }, "50%"},
        {"%n writes nothing back", [&](base_log& l) { (l.*unchecked)("ab%ncd", &written_back); }, "abcd"},
        {"a null string", [&](base_log& l) { (l.*unchecked)("[%s]", static_cast<const char*>(nullptr)); }, "[(null)]"},
        {"beside a pointer", [](base_log& l) { l.write("%s=%u %5.2f %c 0x%p", "n", 7u, 2.5, 'x', nullptr); },
         sizeof(void*) == 4 ? "n=7  2.50 x 0x00000000" : "n=7  2.50 x 0x0000000000000000"},
    };
    for (const case_& c : cases) {
        SCOPED_TRACE(c.name);
        log.lines.clear();
        c.call(log);
        EXPECT_EQ(message_of(log.lines), c.expected);
    }
    EXPECT_EQ(written_back, -1);
}

// Text from outside (a file name, a stream's name) can never end a line or make one of its
// own: the control characters of the arguments are shown escaped, the rest as it came.
TEST_F(base_log_test, control_characters_of_the_arguments_are_shown_escaped)
{
    struct case_ {
        const char* name;
        std::function<void(base_log&)> call;
        const char* expected;
    };
    // CR, LF and tab get short escapes, other control characters \x and two upper-case digits, so
    // bell becomes \x07. Bytes from 0x80 up pass unchanged, which keeps UTF-8 whole. In the
    // source, \x9f is split from the e after it because a hex escape takes in every hex digit that
    // follows.
    const case_ cases[] = {
        {"a forged line", [](base_log& l) { l.write("name = '%s'", "x.wav'\r\n12:00:00.000  0x00000001   ERROR   forged"); },
         "name = 'x.wav'\\r\\n12:00:00.000  0x00000001   ERROR   forged'"},
        {"tab, escape, bell, unit separator, DEL", [](base_log& l) { l.write("[%s]", "a\tb\x1b[2J\a\x1f\x7f"); },
         "[a\\tb\\x1B[2J\\x07\\x1F\\x7F]"},
        {"a control character as %c", [](base_log& l) { l.write("[%c%c]", '\n', 'k'); }, "[\\nk]"},
        {"beside a pointer", [](base_log& l) { l.warning("('%s') 0x%p", "a\rb", nullptr); },
         sizeof(void*) == 4 ? "WARNING   ('a\\rb') 0x00000000" : "WARNING   ('a\\rb') 0x0000000000000000"},
        {"plain text and a backslash stay", [](base_log& l) { l.write("%s", "C:\\logs\\x.wav, 100% ok"); },
         "C:\\logs\\x.wav, 100% ok"},
        {"UTF-8 stays", [](base_log& l) { l.write("%s|%s", "Gr\xc3\xbc\xc3\x9f""e", "\xe6\x97\xa5\xf0\x9f\x93\x9e"); },
         "Gr\xc3\xbc\xc3\x9f""e|\xe6\x97\xa5\xf0\x9f\x93\x9e"},
        // The formats are literals of ours: what is escaped is what came in as arguments.
        {"the format's own tab", [](base_log& l) { l.write("a\tb %s", "c\td"); }, "a\tb c\\td"},
        {"the format's own tab beside a pointer", [](base_log& l) { l.write("a\tb %s %p", "c\td", nullptr); },
         sizeof(void*) == 4 ? "a\tb c\\td 00000000" : "a\tb c\\td 0000000000000000"},
    };
    for (const case_& c : cases) {
        SCOPED_TRACE(c.name);
        log.lines.clear();
        c.call(log);
        EXPECT_EQ(message_of(log.lines), c.expected);
    }
    EXPECT_TRUE(log.length_matches_text);
}

std::string repeated(const std::string& text, std::size_t times)
{
    std::string result;
    for (std::size_t i = 0; i < times; ++i) result += text;
    return result;
}

// An escape makes the message longer: cut at the buffer's end like any long message.
TEST_F(base_log_test, escaped_messages_are_cut_like_any_long_one)
{
    // The header takes 27, CR LF and the null byte 3, which leaves 4066.
    constexpr std::size_t ROOM = 4096 - 27 - 3;  // characters of a whole message
    struct case_ {
        const char* name;
        std::string argument;
        std::string expected;  // the message as the line holds it
        bool cut;
    };
    // An escape may be cut in the middle: 4063 letters and the four characters of \x01 make 4067,
    // so the last digit goes and \x0 remains. The 3000 tabs become 6000 characters; as 4066 is
    // even, exactly 2033 whole pairs stay.
    const case_ cases[] = {
        {"the escape ends the longest whole message", std::string(ROOM - 2, 'm') + "\n",
         std::string(ROOM - 2, 'm') + "\\n", false},
        {"one character too many", std::string(ROOM - 1, 'm') + "\n", std::string(ROOM - 1, 'm') + "\\", true},
        {"the cut falls inside an escape", std::string(ROOM - 3, 'm') + "\x01", std::string(ROOM - 3, 'm') + "\\x0", true},
        {"escapes all along", std::string(3000, '\t'), repeated("\\t", ROOM / 2), true},
    };
    for (const case_& c : cases) {
        SCOPED_TRACE(c.name);
        log.lines.clear();
        log.write("%s", c.argument.c_str());
        ASSERT_EQ(log.lines.size(), 1u);
        const std::string& line = log.lines[0];
        EXPECT_EQ(line.size(), c.cut ? 4095u : 27 + c.expected.size() + 2);
        EXPECT_EQ(line.substr(line.size() - 2), "\r\n");
        const std::string text = line.substr(27, line.size() - 29);
        EXPECT_EQ(text, c.expected);
    }
    EXPECT_TRUE(log.length_matches_text);
}

TEST_F(base_log_test, every_field_is_padded_to_its_width)
{
    clock.set(make_date_time(2026, 1, 1, 0, 0, 0, 0));
    log.write("a");
    // Moving the clock between two writes on one thread also shows that the second line does not
    // reuse the time of the first.
    clock.set(make_date_time(2026, 12, 31, 23, 59, 59, 999));
    log.write("b");
    ASSERT_EQ(log.lines.size(), 2u);
    EXPECT_EQ(log.lines[0], "00:00:00.000" + thread_field() + "a\r\n");
    EXPECT_EQ(log.lines[1], "23:59:59.999" + thread_field() + "b\r\n");
}

// Fields wider than their padding print whole, as the printf forms would print them.
TEST_F(base_log_test, fields_wider_than_their_padding_print_whole)
{
    struct case_ {
        const char* name;
        std::uint32_t hour, minute, second, millisecond;
    } cases[] = {
        {"three-digit hour", 123, 4, 5, 6},
        {"four-digit millisecond", 1, 2, 3, 1234},
        {"largest values", 4294967295u, 4294967295u, 4294967295u, 4294967295u},
        {"single digits", 9, 8, 7, 6},
    };
    for (const case_& c : cases) {
        SCOPED_TRACE(c.name);
        date_time t = make_date_time(2026, 3, 7, 0, 0, 0, 0);
        t.set_hour(c.hour);
        t.set_minute(c.minute);
        t.set_second(c.second);
        t.set_millisecond(c.millisecond);
        clock.set(t);
        log.lines.clear();
        log.warning("m");
        // Four numbers of up to ten digits, three separators and the null byte need 44 bytes at
        // most.
        char head[96];
        std::snprintf(head, sizeof head, "%02u:%02u:%02u.%03u", c.hour, c.minute, c.second, c.millisecond);
        ASSERT_EQ(log.lines.size(), 1u);
        EXPECT_EQ(log.lines[0], head + thread_field() + "WARNING   m\r\n");
    }
}

// Each thread's lines carry its own identifier, however many lines came before.
TEST_F(base_log_test, every_thread_writes_its_own_identifier)
{
    std::vector<std::string> expected;
    // A thread is joined before the next one starts, so expected needs no lock and the order of
    // the lines is known.
    for (int t = 0; t < 3; ++t) {
        std::thread th([&] {
            log.write("a");
            log.write("b");
            expected.push_back(thread_field());
        });
        th.join();
    }
    log.write("c");
    expected.push_back(thread_field());
    ASSERT_EQ(log.lines.size(), 7u);
    for (std::size_t i = 0; i < log.lines.size(); ++i) {
        SCOPED_TRACE(log.lines[i]);
        EXPECT_EQ(log.lines[i].substr(12, 15), expected[i / 2]);
    }
}

TEST_F(base_log_test, long_messages_end_normally_until_they_must_be_cut)
{
    // The header grows to 37 with the warning's type word and to 35 with the error's. The longest
    // whole messages are therefore 4066, 4056 and 4058 characters, and one more costs the last
    // character.
    struct case_ {
        const char* name;
        log_call call;
        std::size_t header;
        std::size_t message;
        bool cut;
    } cases[] = {
        {"write, longest whole", &base_log::write, 27, 4096 - 27 - 3, false},
        {"write, one more", &base_log::write, 27, 4096 - 27 - 2, true},
        {"write, fills the buffer", &base_log::write, 27, 4096 - 27, true},
        {"write, far longer", &base_log::write, 27, 20000, true},
        {"warning, longest whole", &base_log::warning, 37, 4096 - 37 - 3, false},
        {"warning, one more", &base_log::warning, 37, 4096 - 37 - 2, true},
        {"error, longest whole", &base_log::error, 35, 4096 - 35 - 3, false},
        {"error, one more", &base_log::error, 35, 4096 - 35 - 2, true},
    };
    for (const case_& c : cases) {
        SCOPED_TRACE(c.name);
        std::string message(c.message, 'm');
        message.back() = 'z';  // shows whether the end of the message survived
        log.lines.clear();
        (log.*c.call)("%s", message.c_str());
        ASSERT_EQ(log.lines.size(), 1u);
        const std::string& line = log.lines[0];
        // A message that just fits and one that is cut both give 4095 characters, so the length
        // cannot tell them apart; the text and its final z do.
        EXPECT_EQ(log.last_length(), 4095u);
        ASSERT_EQ(line.size(), 4095u);
        EXPECT_EQ(line.substr(4093), "\r\n");
        EXPECT_EQ(log.buffer()[4095], '\0');
        const std::string text = line.substr(c.header, line.size() - c.header - 2);
        // CR LF starts at index 4093, so a cut message keeps 4093 less the header: for write, 4066
        // of 20000 characters.
        EXPECT_EQ(text, c.cut ? message.substr(0, 4093 - c.header) : message);
        EXPECT_EQ(text.back() == 'z', !c.cut);
    }
    EXPECT_TRUE(log.length_matches_text);
}

TEST_F(base_log_test, null_format_writes_nothing_and_keeps_the_last_line)
{
    log.write("kept");
    // A copy, because buffer() would show any change on both sides of the later comparison.
    const std::string before(log.buffer(), log.last_length());
    const unsigned clock_calls = clock.calls();
    // With another time set, a header rebuilt for a null format would differ from the kept line.
    // The unchanged call count further shows that the clock is not even read.
    clock.set(make_date_time(2027, 1, 1, 1, 1, 1, 1));
    for (log_call call : {log_call(&base_log::write), log_call(&base_log::warning), log_call(&base_log::error)})
        (log.*call)(nullptr);
    EXPECT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(std::string(log.buffer(), log.last_length()), before);
    EXPECT_EQ(clock.calls(), clock_calls);
}

// The line's text has a time but no date, so a sink that needs the day has to take it from stamp.
// The first line was written on the fixture's 7 March, the second on the 8th.
TEST_F(base_log_test, stamp_describes_the_last_line)
{
    log.write("one");
    const date_time later = make_date_time(2026, 3, 8, 0, 0, 0, 10);
    clock.set(later);
    log.write("two");
    ASSERT_EQ(log.stamps.size(), 2u);
    EXPECT_EQ(log.stamps[0].get_day(), 7u);
    EXPECT_EQ(log.last_stamp().get_day(), 8u);
    EXPECT_EQ(log.last_stamp().get_millisecond(), 10u);
    EXPECT_EQ(log.last_stamp().get_hour(), 0u);
}

// The real clock, several threads: every line whole, none lost, none handed off while another is.
TEST(base_log, lines_from_many_threads_never_mix)
{
    recording_log log;
    constexpr int THREADS = 4, LINES = 500;
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t)
        threads.emplace_back([&log, t] {
            for (int i = 0; i < LINES; ++i) {
                if (i % 2 == 0)
                    log.write("thread %d line %d", t, i);
                else
                    log.error("thread %d line %d", t, i);
            }
        });
    for (std::thread& th : threads) th.join();

    EXPECT_FALSE(log.overlapped);
    ASSERT_EQ(log.lines.size(), static_cast<std::size_t>(THREADS * LINES));
    std::vector<std::vector<bool>> seen(THREADS, std::vector<bool>(LINES, false));
    for (const std::string& line : log.lines) {
        std::string time, tid, rest;
        ASSERT_TRUE(split_log_line(line, time, tid, rest)) << line;
        // Odd lines were written through error. Taking the type word off lets both kinds be parsed
        // the same way, while is_error keeps which it was.
        const bool is_error = rest.compare(0, 8, "ERROR   ") == 0;
        if (is_error) rest.erase(0, 8);
        int t = -1, i = -1;
        ASSERT_EQ(std::sscanf(rest.c_str(), "thread %d line %d", &t, &i), 2) << line;
        ASSERT_TRUE(t >= 0 && t < THREADS && i >= 0 && i < LINES) << line;
        // sscanf ignores text after the last number, so the message is put together again and
        // compared whole; two messages run into one would fail here.
        EXPECT_EQ(rest, "thread " + std::to_string(t) + " line " + std::to_string(i)) << line;
        EXPECT_EQ(is_error, i % 2 == 1) << line;
        seen[t][i] = true;
    }
    // There were 2000 lines and there are 4 * 500 = 2000 pairs, so a line recorded twice would
    // leave some other pair unseen.
    for (int t = 0; t < THREADS; ++t)
        for (int i = 0; i < LINES; ++i) EXPECT_TRUE(seen[t][i]) << t << " " << i;
}

}  // namespace
