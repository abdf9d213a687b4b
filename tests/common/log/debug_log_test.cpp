#include "common/log/debug_log.h"

#include <gtest/gtest.h>

#include <string>

#include "common/log/log_guard.h"
#include "tests/support/capturing_log.h"
#include "tests/support/fd_capture.h"

namespace {

// The debugger's channel is never standard output, however the log is reached.
TEST(debug_log, lines_never_reach_standard_output)
{
    const std::string out = captured_fd_output(STANDARD_OUTPUT_FD, [] {
        debug_log log;
        log.write("x");
        log.warning("w %d", 1);
        log.error("e %s", "two");
        installed_log installed(&log, 0xFFFFFFFFu);
        if (i_log* general = general_log()) general->error("through the guard %u", 3u);
    });
    EXPECT_EQ(out, "");
}

}  // namespace
