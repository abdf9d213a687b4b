#include "common/io/memory_stream.h"

#include <gtest/gtest.h>

#include <functional>
#include <new>

namespace {

// An allocation that fails inside varnel.native.common.dll raises std::bad_alloc in the
// DLL, and the host catches it: every module shares GCC's runtime, so the exception
// unwinds out of the DLL. A block of 0xFFFFFFF0 bytes can never be had in a 32-bit
// process, so the failure is the system's own.
TEST(out_of_memory, bad_alloc_from_inside_the_common_library_reaches_the_host)
{
    struct case_ {
        const char* name;
        std::function<void(memory_stream&)> grow;
    };
    const case_ cases[] = {
        {"write appends a block",
         [](memory_stream& s) {
             const unsigned char byte = 1;
             s.write(&byte, 1);
         }},
        {"set_length appends a block", [](memory_stream& s) { s.set_length(1); }},
    };
    for (const case_& c : cases) {
        SCOPED_TRACE(c.name);
        memory_stream stream(0xFFFFFFF0u);
        bool caught = false;
        try {
            c.grow(stream);
        } catch (const std::bad_alloc&) {
            caught = true;
        }
        EXPECT_TRUE(caught);
        // Nothing was added: the stream is as it was.
        EXPECT_EQ(stream.get_length(), 0);
        EXPECT_EQ(stream.get_position(), 0);
    }
}

}  // namespace
