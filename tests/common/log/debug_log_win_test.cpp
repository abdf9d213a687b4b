/*
 * Checks the exact lines debug_log sends through OutputDebugStringA on Windows.
 * debug_output_capture registers a vectored exception handler, which copies the text out of the
 * exception into the capture's strings through the global pointer seen. The clock is fixed so that
 * the time stamps are known.
 */
#include "common/log/debug_log.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "common/threading/thread.h"
#include "tests/support/fixed_clock.h"

namespace {

// Without a debugger the text of OutputDebugStringA travels in an exception the
// system raises and handles itself; a vectored handler sees it first.
constexpr DWORD DEBUG_PRINT_EXCEPTION = 0x40010006;

// The handler takes no user argument, so its destination is a global; one capture can be active at
// a time.
std::vector<std::string>* seen = nullptr;

LONG CALLBACK watch_debug_output(EXCEPTION_POINTERS* info)
{
    const EXCEPTION_RECORD* record = info->ExceptionRecord;
    if (seen != nullptr && record->ExceptionCode == DEBUG_PRINT_EXCEPTION && record->NumberParameters >= 2) {
        const char* text = reinterpret_cast<const char*>(record->ExceptionInformation[1]);
        // For the line "x" the count is 31: 27 characters of time and thread id, 3 for "x\r\n" and
        // the NUL, so 30 are kept.
        const std::size_t length = static_cast<std::size_t>(record->ExceptionInformation[0]);
        // The length counts the closing NUL.
        seen->emplace_back(text, length > 0 ? length - 1 : 0);
    }
    // Lets the search go on, so the system still handles its own exception.
    return EXCEPTION_CONTINUE_SEARCH;
}

class debug_output_capture {
public:
    debug_output_capture() : handler(AddVectoredExceptionHandler(1, watch_debug_output)) { seen = &strings; }
    ~debug_output_capture()
    {
        // Cleared before the handler goes, so nothing is added to strings that are about to be
        // destroyed.
        seen = nullptr;
        RemoveVectoredExceptionHandler(handler);
    }
    debug_output_capture(const debug_output_capture&) = delete;
    debug_output_capture& operator=(const debug_output_capture&) = delete;

    std::vector<std::string> strings;

private:
    void* handler;
};

TEST(debug_log_win, sends_each_exact_line_to_the_debugger_channel)
{
    fixed_clock clock(make_date_time(2026, 3, 7, 13, 5, 9, 42));
    char field[32];
    std::snprintf(field, sizeof field, "  0x%08x   ", thread::current_get_tid());
    const std::string head = std::string("13:05:09.042") + field;
    debug_output_capture capture;
    {
        debug_log log;
        log.write("x");
        log.warning("w %d", 1);
        log.error("e %s", "two");
    }
    EXPECT_EQ(capture.strings, (std::vector<std::string>{head + "x\r\n", head + "WARNING   w 1\r\n",
                                                          head + "ERROR   e two\r\n"}));
}

}  // namespace
