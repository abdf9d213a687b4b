/*
 * Checks console_output on Windows against redirected output, an invalid handle and a real
 * console. with_standard_output swaps the process's standard output handle around a body, while
 * own_console supplies a screen buffer whose cell attributes can be read back. The colour test
 * joins the two: it passes the console's handle off as standard output, writes, then reads the
 * cells. Standard handles belong to the whole process, so both helpers put back the ones they
 * found.
 */
#include "common/log/console_output.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/fd_capture.h"

namespace {

// Standard output as the system hands it out, replaced while a body runs.
void with_standard_output(HANDLE replacement, const std::function<void()>& body)
{
    // Text still buffered in stdout has to leave before the swap, so that it goes to the old
    // destination.
    std::fflush(stdout);
    const HANDLE saved = GetStdHandle(STD_OUTPUT_HANDLE);
    SetStdHandle(STD_OUTPUT_HANDLE, replacement);
    body();
    SetStdHandle(STD_OUTPUT_HANDLE, saved);
}

TEST(console_output_win, redirected_output_takes_plain_text)
{
    struct case_ {
        const char* name;
        std::function<void(console_output&)> write;
    } cases[] = {
        {"plain", [](console_output& out) { out.write("text"); }},
        {"foreground", [](console_output& out) { out.write("text", color_yellow); }},
        {"foreground and background", [](console_output& out) { out.write("text", color_green, color_white); }},
    };
    for (const case_& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(captured_fd_output(STANDARD_OUTPUT_FD, [&] {
            console_output out;
            c.write(out);
            // A second, uncoloured write shows that the coloured one left nothing behind: an
            // escape sequence would show up as extra bytes around "text".
            out.write(" plain");
        }),
                  "text plain");
    }
}

TEST(console_output_win, invalid_handle_at_construction_makes_every_write_a_no_op)
{
    const std::string seen = captured_fd_output(STANDARD_OUTPUT_FD, [] {
        // Created on the heap because it must be constructed inside the swap yet used after it.
        // The real handle is back when the writes run, so silence here means the handle seen at
        // construction is the one that counts.
        console_output* out = nullptr;
        with_standard_output(INVALID_HANDLE_VALUE, [&] { out = new console_output; });
        out->write("plain");
        out->write("one", color_red);
        out->write("two", color_green, color_white);
        delete out;
    });
    EXPECT_EQ(seen, "");
}

// A console of the process's own, its attributes read back cell by cell.
class own_console {
public:
    // The handles are saved in the initialiser list, before the body gives up the current console.
    // A process can be attached to only one console, so AllocConsole would fail without the
    // FreeConsole. On an early return usable stays false and handle stays invalid, which the
    // destructor copes with.
    own_console() : saved{GetStdHandle(STD_INPUT_HANDLE), GetStdHandle(STD_OUTPUT_HANDLE), GetStdHandle(STD_ERROR_HANDLE)}
    {
        FreeConsole();
        if (!AllocConsole()) return;
        // CONOUT$ names the console's active screen buffer even when standard output is
        // redirected. Read access is needed to query the buffer and its cells.
        handle = CreateFileA("CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             OPEN_EXISTING, 0, nullptr);
        CONSOLE_SCREEN_BUFFER_INFO info;
        usable = handle != INVALID_HANDLE_VALUE && GetConsoleScreenBufferInfo(handle, &info);
    }
    ~own_console()
    {
        if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
        FreeConsole();
        // A new console takes over the standard handles; the test's own come back.
        SetStdHandle(STD_INPUT_HANDLE, saved[0]);
        SetStdHandle(STD_OUTPUT_HANDLE, saved[1]);
        SetStdHandle(STD_ERROR_HANDLE, saved[2]);
    }
    own_console(const own_console&) = delete;
    own_console& operator=(const own_console&) = delete;

    const HANDLE saved[3];
    bool usable = false;
    HANDLE handle = INVALID_HANDLE_VALUE;

    COORD cursor() const
    {
        CONSOLE_SCREEN_BUFFER_INFO info;
        GetConsoleScreenBufferInfo(handle, &info);
        return info.dwCursorPosition;
    }
    WORD attributes() const
    {
        CONSOLE_SCREEN_BUFFER_INFO info;
        GetConsoleScreenBufferInfo(handle, &info);
        return info.wAttributes;
    }
    std::vector<WORD> cells(COORD from, DWORD count) const
    {
        std::vector<WORD> found(count);
        // A short or failed read shrinks the result, so a comparison fails on its size instead of
        // matching zero-filled cells.
        DWORD read = 0;
        ReadConsoleOutputAttribute(handle, found.data(), count, from, &read);
        found.resize(read);
        return found;
    }
};

TEST(console_output_win, colours_the_console_and_returns_to_its_own_colours)
{
    own_console console;
    if (!console.usable) GTEST_SKIP() << "no console screen buffer here (Wine without a display has none)";
    struct case_ {
        const char* name;
        int foreground;
        int background;  // -1: the foreground-only form
        // The expected attribute has the background in the high four bits and the foreground in
        // the low four: yellow 0xE over the existing blue 0x1 gives 0x1E.
        WORD shown;
    } cases[] = {
        {"yellow keeps the blue background", color_yellow, -1, 0x1E},
        {"green on bright white", color_green, color_white, 0xFA},
        {"no colour is black on the background", 0, -1, 0x10},
        {"red on blue", color_red, color_blue, 0x9C},
    };
    const WORD white_on_blue = 0x1F;
    for (const case_& c : cases) {
        SCOPED_TRACE(c.name);
        SetConsoleTextAttribute(console.handle, white_on_blue);
        with_standard_output(console.handle, [&] {
            console_output out;
            // Taken before writing, since output moves the cursor. From here "text" fills four
            // cells and "ok" the next two, hence the six cells read.
            const COORD at = console.cursor();
            if (c.background < 0)
                out.write("text", static_cast<e_console_color>(c.foreground));
            else
                out.write("text", static_cast<e_console_color>(c.foreground), static_cast<e_console_color>(c.background));
            out.write("ok");
            EXPECT_EQ(console.cells(at, 6), (std::vector<WORD>{c.shown, c.shown, c.shown, c.shown, white_on_blue,
                                                                white_on_blue}));
            EXPECT_EQ(console.attributes(), white_on_blue);
        });
    }
}

}  // namespace
