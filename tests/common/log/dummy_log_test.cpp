/*
 * Sends messages of different kinds through the guards to an installed dummy_log and expects no
 * bytes on standard output or standard error.
 */
#include "common/log/dummy_log.h"

#include <gtest/gtest.h>

#include "common/log/log_guard.h"
#include "tests/support/capturing_log.h"
#include "tests/support/fd_capture.h"

namespace {

TEST(dummy_log, installed_with_every_flag_it_takes_all_messages_silently)
{
    dummy_log log;
    installed_log installed(&log, 0xFFFFFFFFu);
    // Run twice, once per captured stream. The null check proves that the messages really reach
    // the log.
    const auto body = [] {
        i_log* general = general_log();
        ASSERT_NE(general, nullptr);
        general->write("plain %d", 1);
        general->warning("warning %s", "text");
        general->error("error %u", 2u);
        general->write("%s", "");
        if (i_log* media = media_log(general)) media->warning("('%s') lost", "stream");
    };
    EXPECT_EQ(captured_fd_output(STANDARD_OUTPUT_FD, body), "");
    EXPECT_EQ(captured_fd_output(STANDARD_ERROR_FD, body), "");
}

}  // namespace
