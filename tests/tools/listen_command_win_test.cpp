// The features go into a pipe of Windows' own, whose reader the test closes: the system's
// way of saying so differs from POSIX's SIGPIPE. The portable cases are in listen_command_test.cpp.

#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <cstdint>
#include <string>

#include "tests/support/file_bytes.h"
#include "tests/support/run_command.h"
#include "tests/support/wait_until.h"
#include "tests/tools/listening_port.h"
#include "tests/tools/rtp_sender.h"

namespace {

std::size_t lines_in(const std::string& text)
{
    std::size_t lines = 0;
    for (char c : text) lines += c == '\n';
    return lines;
}

// voxsift listen with its standard output the write end of a pipe the test reads.
class piped_listener {
public:
    explicit piped_listener(const temp_dir& dir) : err(dir.file("err"))
    {
        SECURITY_ATTRIBUTES inherited = {sizeof inherited, nullptr, TRUE};
        HANDLE write_end = nullptr;
        if (!CreatePipe(&reader, &write_end, &inherited, 0)) return;
        SetHandleInformation(reader, HANDLE_FLAG_INHERIT, 0);
        HANDLE err_file = CreateFileA(err.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited,
                                      CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        HANDLE nothing = CreateFileA("NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited,
                                     OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        STARTUPINFOA startup = {};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = nothing;
        startup.hStdOutput = write_end;
        startup.hStdError = err_file;
        std::string line = "\"" + built_program("voxsift") + "\" listen 127.0.0.1:0 --seconds 600";
        PROCESS_INFORMATION started = {};
        if (err_file != INVALID_HANDLE_VALUE && nothing != INVALID_HANDLE_VALUE &&
            CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &started)) {
            process = started.hProcess;
            CloseHandle(started.hThread);
        }
        // The tool holds the only write end now.
        CloseHandle(write_end);
        if (err_file != INVALID_HANDLE_VALUE) CloseHandle(err_file);
        if (nothing != INVALID_HANDLE_VALUE) CloseHandle(nothing);
    }
    ~piped_listener()
    {
        close_reader();
        if (process != nullptr) {
            if (WaitForSingleObject(process, 0) != WAIT_OBJECT_0) TerminateProcess(process, 1);
            WaitForSingleObject(process, INFINITE);
            CloseHandle(process);
        }
    }

    // Reads until `lines` lines have come or the pipe ended.
    std::string read_lines(std::size_t lines)
    {
        std::string text;
        char bytes[4096];
        DWORD got = 0;
        while (lines_in(text) < lines && ReadFile(reader, bytes, sizeof bytes, &got, nullptr) && got > 0)
            text.append(bytes, got);
        return text;
    }
    void close_reader()
    {
        if (reader != nullptr) CloseHandle(reader);
        reader = nullptr;
    }
    bool ended() const { return process != nullptr && WaitForSingleObject(process, 0) == WAIT_OBJECT_0; }
    DWORD exit_code() const
    {
        DWORD code = 0;
        GetExitCodeProcess(process, &code);
        return code;
    }

    HANDLE process = nullptr;
    const std::string err;

private:
    HANDLE reader = nullptr;
};

// A reader that closes its end of the features ends a listening that keeps no audio (with
// --wav the call would go on): the totals are written and the status is 0.
TEST(voxsift_listen_win, a_reader_that_goes_away_ends_a_listening_without_audio_to_keep)
{
    temp_dir dir;
    piped_listener tool(dir);
    ASSERT_NE(tool.process, nullptr);
    const std::uint16_t port = listening_port(tool.err, std::chrono::seconds(60));
    ASSERT_NE(port, 0) << read_file_text(tool.err);
    rtp_sender sender(port, 0);
    for (std::uint16_t s = 1; s <= 5; ++s) ASSERT_TRUE(sender.send(s));
    ASSERT_GE(lines_in(tool.read_lines(3)), 3u) << read_file_text(tool.err);
    tool.close_reader();

    // Frames that follow find no reader.
    std::uint16_t s = 6;
    EXPECT_TRUE(wait_until(
        [&] {
            sender.send(s++);
            Sleep(20);
            return tool.ended();
        },
        std::chrono::seconds(60)))
        << read_file_text(tool.err);
    const std::string err = read_file_text(tool.err);
    EXPECT_EQ(tool.exit_code(), 0u) << err;
    EXPECT_NE(err.find(", the reader of the features went away; "), std::string::npos) << err;
    EXPECT_NE(err.find("\nthe reader of the features went away after "), std::string::npos) << err;
    EXPECT_EQ(err.find("could not write"), std::string::npos) << err;
}

}  // namespace
