// Outputs in folders other users may write, watched and raced with inotify, links planted
// as another user, a full file system of its own: POSIX only. The portable cases are in
// output_file_test.cpp.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <sched.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "analysis/exports/voxsift.h"
#include "tests/support/file_bytes.h"
#include "tests/support/run_command.h"

namespace fs = std::filesystem;

namespace {

std::string voxsift() { return built_program("voxsift"); }

std::string quoted(const std::string& path) { return "'" + path + "'"; }

std::set<std::string> entries(const std::string& folder)
{
    std::set<std::string> names;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec)) names.insert(e.path().filename().string());
    return names;
}

unsigned int mode_of(const std::string& path)
{
    struct stat facts;
    return ::lstat(path.c_str(), &facts) == 0 ? facts.st_mode & 07777 : 0;
}

// Another user than root, for links and folders that belong to someone else.
uid_t other_user()
{
    const passwd* nobody = getpwnam("nobody");
    return nobody != nullptr ? nobody->pw_uid : 65534;
}

// Runs `work` in a child process as the other user; whether it returned true there.
bool as_other_user(const std::function<bool()>& work)
{
    const pid_t child = fork();
    if (child == 0) {
        const uid_t user = other_user();
        const bool ok = setgroups(0, nullptr) == 0 && setgid(user) == 0 && setuid(user) == 0 && work();
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A link another user plants in a folder everyone may write and that has the sticky bit
// (as /tmp) is not followed; the system would not follow it either. A link of this user's
// own, a link of the folder's owner, and a link in a folder without the sticky bit are.
TEST(voxsift_output, a_link_in_a_shared_folder_is_followed_only_where_the_system_would)
{
    if (geteuid() != 0) GTEST_SKIP() << "planting a link as another user needs root";
    temp_dir dir;
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
    const uid_t nobody = other_user();
    struct folder_ {
        const char* name;
        unsigned int mode;
        uid_t owner;
    };
    const folder_ folders[] = {{"shared", 01777, 0}, {"theirs", 01777, nobody}, {"open", 0777, 0}};
    for (const folder_& f : folders) {
        ASSERT_EQ(mkdir(dir.file(f.name).c_str(), 0700), 0);
        ASSERT_EQ(chown(dir.file(f.name).c_str(), f.owner, f.owner), 0);
        ASSERT_EQ(chmod(dir.file(f.name).c_str(), f.mode), 0);
    }
    write_file_bytes(dir.file("in.raw"), byte_ramp(3200));
    struct case_ {
        const char* name;
        const char* folder;
        bool planted_by_other;
        bool followed;
    };
    const case_ cases[] = {
        {"another user's link in a shared folder", "shared", true, false},
        {"this user's own link there", "shared", false, true},
        {"the folder owner's link", "theirs", true, true},
        {"another user's link in a folder without the sticky bit", "open", true, true},
    };
    const std::string commands[] = {"analyze --raw IN -o LINK", "wav --raw IN -o LINK",
                                    "record --listen 127.0.0.1:0 --seconds 1 -o LINK"};
    int round = 0;
    for (const case_& c : cases) {
        for (const std::string& command : commands) {
            const bool records = command.rfind("record", 0) == 0;
            if (records && c.followed) continue;  // a recording of nothing writes nothing
            SCOPED_TRACE(std::string(c.name) + ": " + command);
            const std::string target = dir.file("precious" + std::to_string(++round));
            write_file_bytes(target, {'o', 'l', 'd'});
            const std::string link = dir.file(std::string(c.folder) + "/out" + std::to_string(round));
            const auto plant = [&] { return symlink(target.c_str(), link.c_str()) == 0; };
            ASSERT_TRUE(c.planted_by_other ? as_other_user(plant) : plant());
            std::string args = command;
            args.replace(args.find("LINK"), 4, quoted(link));
            if (args.find("IN") != std::string::npos) args.replace(args.find("IN"), 2, quoted(dir.file("in.raw")));
            const command_result r = run_command(voxsift() + " " + args);
            EXPECT_TRUE(fs::is_symlink(link));
            for (const std::string& name : entries(dir.file(c.folder))) EXPECT_EQ(name.find(".tmp-"), std::string::npos);
            for (const std::string& name : entries(dir.path())) EXPECT_EQ(name.find(".tmp-"), std::string::npos);
            if (c.followed) {
                EXPECT_EQ(r.exit_code, 0) << r.err;
                EXPECT_TRUE(read_file_text(target) != "old");
            } else {
                EXPECT_EQ(r.exit_code, 1);
                EXPECT_EQ(r.err, "voxsift: " + quoted(link) +
                                     " is a link that another user made in a folder everyone may write to; such a "
                                     "link is not followed\n");
                EXPECT_TRUE(read_file_text(target) == "old");
            }
        }
    }
}

// The events inotify reports for the files of a folder while `run` goes on.
class folder_watch {
public:
    folder_watch(const std::string& folder, std::uint32_t events) : fd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        if (fd >= 0) inotify_add_watch(fd, folder.c_str(), events);
    }
    ~folder_watch()
    {
        if (fd >= 0) close(fd);
    }
    bool ok() const { return fd >= 0; }

    // The names of the events waiting, each with its mask; waits up to `ms` for the first.
    std::vector<std::pair<std::uint32_t, std::string>> take(int ms) const
    {
        std::vector<std::pair<std::uint32_t, std::string>> events;
        pollfd ready = {fd, POLLIN, 0};
        if (poll(&ready, 1, ms) <= 0) return events;
        alignas(inotify_event) char buffer[16384];
        for (ssize_t got; (got = read(fd, buffer, sizeof buffer)) > 0;) {
            for (char* at = buffer; at < buffer + got;) {
                const auto* e = reinterpret_cast<const inotify_event*>(at);
                events.emplace_back(e->mask, e->len > 0 ? std::string(e->name) : std::string());
                at += sizeof(inotify_event) + e->len;
            }
        }
        return events;
    }

private:
    const int fd;
};

bool is_temporary_of(const std::string& name, const std::string& output)
{
    return name.rfind("." + output + ".tmp-", 0) == 0;
}

// Each temporary file is opened once, when it is made, and then written, renamed and
// removed through what was opened: a name that is never looked up again cannot be
// redirected by whoever may write the folder.
TEST(voxsift_output, a_temporary_file_is_opened_once_and_never_again_by_name)
{
    temp_dir dir;
    const std::vector<unsigned char> pcm = byte_ramp(16001);
    write_file_bytes(dir.file("in.raw"), pcm);
    ASSERT_EQ(save_memory_to_wav(pcm.data(), static_cast<unsigned>(pcm.size()), dir.file("in.wav").c_str()), 1);
    fs::create_directory(dir.file("out"));
    struct case_ {
        const char* name;
        std::string args;
        std::string output;
    };
    const std::string raw = quoted(dir.file("in.raw"));
    const case_ cases[] = {
        {"wav", "wav --raw " + raw, "x.wav"},
        {"CSV", "analyze --raw " + raw, "x.csv"},
        {".npy, its header settled in place", "analyze --raw " + raw, "x.npy"},
        {"PNG", "plot " + quoted(dir.file("in.wav")), "x.png"},
    };
    for (const case_& c : cases) {
        for (const bool existing : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (existing ? ", over an old file" : ", a new file"));
            const std::string out = dir.file("out/" + c.output);
            if (existing) write_file_bytes(out, {'o', 'l', 'd'});
            // Closes too: inotify folds an event into the one before it when they are alike.
            const folder_watch watch(dir.file("out"), IN_OPEN | IN_CREATE | IN_CLOSE);
            ASSERT_TRUE(watch.ok());
            const command_result r = run_command("XDG_CACHE_HOME=" + quoted(dir.file("cache")) + " " + voxsift() +
                                                 " " + c.args + " -o " + quoted(out));
            ASSERT_EQ(r.exit_code, 0) << r.err;
            int created = 0, opened = 0;
            for (const auto& [mask, name] : watch.take(1000)) {
                if (!is_temporary_of(name, c.output)) continue;
                if ((mask & IN_CREATE) != 0) ++created;
                if ((mask & IN_OPEN) != 0) ++opened;
            }
            EXPECT_EQ(created, 1);
            EXPECT_EQ(opened, 1);
            EXPECT_EQ(entries(dir.file("out")).count(c.output), 1u);
            EXPECT_TRUE(read_file_text(out) != "old");
            fs::remove(out);
        }
    }
}

// A program of another user that swaps each temporary file for a link to someone's file
// the moment it appears, in a folder everyone may write without the sticky bit: the runs
// it meets fail and say why, none writes, truncates or changes the permissions of the file
// the links name, and none leaves a link in the output's place.
TEST(voxsift_output, a_program_swapping_the_temporary_file_for_a_link_never_gets_a_write_through_it)
{
    temp_dir dir;
    fs::create_directory(dir.file("race"));
    ASSERT_EQ(chmod(dir.file("race").c_str(), 0777), 0);
    const std::string victim = dir.file("victim");
    write_file_bytes(victim, {'m', 'i', 'n', 'e'});
    ASSERT_EQ(chmod(victim.c_str(), 0644), 0);
    write_file_bytes(dir.file("in.raw"), byte_ramp(64000));
    folder_watch watch(dir.file("race"), IN_CREATE);
    ASSERT_TRUE(watch.ok());
    std::atomic<bool> stop{false};
    std::atomic<int> swapped{0};
    std::thread swapper([&] {
        while (!stop) {
            for (const auto& [mask, name] : watch.take(20)) {
                if (name.find(".tmp-") == std::string::npos) continue;
                const std::string path = dir.file("race/" + name);
                if (unlink(path.c_str()) == 0 && symlink(victim.c_str(), path.c_str()) == 0) ++swapped;
            }
        }
    });
    const std::string raw = quoted(dir.file("in.raw"));
    struct case_ {
        const char* name;
        std::string args;
        std::string output;
    };
    const case_ cases[] = {
        {"wav", "wav --raw " + raw, "out.wav"},
        {"CSV over an old file of mode 0600", "analyze --raw " + raw, "out.csv"},
    };
    int failed = 0;
    for (const case_& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string out = dir.file("race/" + c.output);
        for (int run = 0; run < 15; ++run) {
            if (!fs::exists(out)) {
                write_file_bytes(out, {'o', 'l', 'd'});
                ASSERT_EQ(chmod(out.c_str(), 0600), 0);
            }
            const command_result r = run_command("XDG_CACHE_HOME=" + quoted(dir.file("cache")) + " " + voxsift() +
                                                 " " + c.args + " -o " + quoted(out));
            if (r.exit_code != 0) {
                ++failed;
                EXPECT_EQ(r.err.rfind("voxsift: could not write " + quoted(out) + " (", 0), 0u) << r.err;
            }
            EXPECT_FALSE(fs::is_symlink(out));
            EXPECT_TRUE(read_file_text(victim) == "mine");
            EXPECT_EQ(mode_of(victim), 0644u);
        }
    }
    stop = true;
    swapper.join();
    // Every swap the program made before a run's rename fails that run.
    EXPECT_LE(failed, swapped.load());
}

// A write that the file system refuses for want of space names that reason: on a device
// that is always full, and on a small file system of its own mounted for the test (in a
// namespace of the test's own, where the system lets it make one).
TEST(voxsift_output, a_full_file_system_is_named_as_the_reason)
{
    temp_dir dir;
    write_file_bytes(dir.file("in.raw"), byte_ramp(200000));
    const std::string raw = quoted(dir.file("in.raw"));
    const command_result r = run_command(voxsift() + " wav --raw " + raw + " -o /dev/full");
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, "voxsift: could not write '/dev/full' (No space left on device)\n");

    // 64 kB holds the old file but not the new one; the child reports what it saw.
    fs::create_directory(dir.file("small"));
    const std::string small = dir.file("small");
    const pid_t child = fork();
    if (child == 0) {
        const bool root = geteuid() == 0;
        // Taken before the new user namespace, where they would show as unmapped.
        const uid_t user = getuid();
        const gid_t group = getgid();
        if (unshare(root ? CLONE_NEWNS : CLONE_NEWUSER | CLONE_NEWNS) != 0) _exit(125);
        if (!root) {
            std::ofstream("/proc/self/setgroups") << "deny";
            std::ofstream("/proc/self/uid_map") << "0 " << user << " 1";
            std::ofstream("/proc/self/gid_map") << "0 " << group << " 1";
        }
        if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount("tmpfs", small.c_str(), "tmpfs", 0, "size=64k") != 0)
            _exit(125);
        write_file_bytes(small + "/out.wav", {'o', 'l', 'd'});
        const command_result full = run_command(voxsift() + " wav --raw " + raw + " -o " + quoted(small + "/out.wav"));
        {
            std::ofstream report(dir.file("report"));
            report << full.exit_code << "\n" << full.err;
            for (const std::string& name : entries(small)) report << name << "\n";
            report << read_file_text(small + "/out.wav") << "\n";
        }
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 125) GTEST_SKIP() << "no file system of the test's own can be mounted here";
    EXPECT_EQ(read_file_text(dir.file("report")),
              "1\nvoxsift: could not write " + quoted(small + "/out.wav") + " (No space left on device)\nout.wav\nold\n");
}

}  // namespace
