#pragma once

// A voxsift command running beside a test through posix_spawn, ended by signals and
// perhaps on a pseudo-terminal: for the POSIX cases of the commands that listen.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/file_bytes.h"
#include "tests/support/run_command.h"
#include "tests/tools/listening_port.h"

extern char** environ;

// Its standard output and error go to files in dir. With terminal set, its standard error
// is a pseudo-terminal whose output is copied into the same file.
class spawned_tool {
public:
    static constexpr int WAIT_MS = 10000;  // generous: the tool starts in far less

    // args follow the program's name; the working folder ("" for this one) is optional.
    spawned_tool(const temp_dir& dir, std::vector<std::string> args, bool terminal = false, const std::string& cwd = "")
        : out(dir.file("out")), err(dir.file("err"))
    {
        std::string terminal_name;
        if (terminal) {
            master = posix_openpt(O_RDWR | O_NOCTTY);
            if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return;
            terminal_name = ptsname(master);
            // Emptied now, not when the copier first runs: a test that reads it at once must
            // not find what an earlier tool left in the same file.
            std::ofstream(err, std::ios::binary | std::ios::trunc);
        }
        const std::string program = built_program("voxsift");
        args.insert(args.begin(), program);
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (terminal)
            posix_spawn_file_actions_addopen(&actions, 2, terminal_name.c_str(), O_RDWR | O_NOCTTY, 0);
        else
            posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ) != 0) pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        if (terminal && pid > 0) copier = std::thread([this] { copy_terminal(); });
    }
    ~spawned_tool()
    {
        if (pid > 0 && !finished) {
            kill(pid, SIGKILL);
            wait();
        }
        if (master >= 0) close(master);
    }

    // The port from "voxsift: listening on ADDR:PORT for S s"; 0 when it never came.
    std::uint16_t wait_listening(const std::string& address = "127.0.0.1") const
    {
        return listening_port(err, std::chrono::milliseconds(WAIT_MS), address);
    }

    int wait()
    {
        int status = 0;
        waitpid(pid, &status, 0);
        finished = true;
        if (copier.joinable()) copier.join();
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    pid_t pid = -1;
    std::atomic<bool> finished{false};
    const std::string out, err;

private:
    // Until the program has ended: the master side reports an error while no one holds the
    // terminal open (before the program opened it, after it closed it).
    void copy_terminal()
    {
        std::ofstream file(err, std::ios::binary);
        char bytes[4096];
        for (;;) {
            const ssize_t n = read(master, bytes, sizeof bytes);
            if (n > 0) {
                file.write(bytes, n);
                file.flush();
            } else if (finished) {
                return;
            } else {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        }
    }

    int master = -1;
    std::thread copier;
};

// The temporary file the listening line names: "...; the audio goes to 'PATH' until the end".
inline std::string growing_file(const std::string& err)
{
    const std::string marker = "; the audio goes to '";
    const std::string::size_type at = err.find(marker);
    if (at == std::string::npos) return "";
    const std::string rest = err.substr(at + marker.size());
    return rest.substr(0, rest.find('\''));
}
