/*
 * Null text must produce no bytes on standard output, whether or not a foreground or a background
 * colour comes with it.
 */
#include "common/log/console_output.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/fd_capture.h"

namespace {

TEST(console_output, null_text_writes_nothing_in_any_form)
{
    EXPECT_EQ(captured_fd_output(STANDARD_OUTPUT_FD, [] {
        console_output out;
        out.write(nullptr);
        out.write(nullptr, color_red);
        out.write(nullptr, color_red, color_blue);
    }),
              "");
}

}  // namespace
