#include "common/io/file_stream.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <functional>
#include <string>

#include "tests/support/temp_dir.h"

namespace {

// Nothing but a file on disk is opened: devices and pipes are refused at once.
TEST(file_stream_win, devices_and_pipes_are_refused)
{
    temp_dir dir;
    const std::string pipe_name = "\\\\.\\pipe\\varnel-file-stream-" + std::to_string(GetCurrentProcessId());
    const HANDLE server = CreateNamedPipeA(pipe_name.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE,
                                           PIPE_UNLIMITED_INSTANCES, 4096, 4096, 0, nullptr);
    ASSERT_NE(server, INVALID_HANDLE_VALUE) << "CreateNamedPipeA failed, error " << GetLastError();
    struct opener {
        const char* name;
        std::function<bool(file_stream&, const std::string&)> open;
    };
    const opener openers[] = {
        {"create", [](file_stream& s, const std::string& p) { return s.create(p); }},
        {"create_or_append", [](file_stream& s, const std::string& p) { return s.create_or_append(p); }},
        {"open", [](file_stream& s, const std::string& p) { return s.open(p); }},
    };
    struct case_ {
        const char* name;
        std::string path;
    };
    const case_ cases[] = {{"null device", "NUL"}, {"named pipe", pipe_name}};
    for (const case_& c : cases) {
        for (const opener& o : openers) {
            SCOPED_TRACE(std::string(c.name) + ", " + o.name);
            file_stream s;
            EXPECT_FALSE(o.open(s, c.path));
            EXPECT_EQ(s.get_length(), 0);
            // The stream stays usable for a file on disk.
            EXPECT_TRUE(s.create(dir.file("regular.bin")));
            EXPECT_EQ(s.write("abc", 3), 3u);
        }
    }
    CloseHandle(server);
}

}  // namespace
