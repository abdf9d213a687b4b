// The recorder runs beside the test through posix_spawn, ends by signals and may get a
// pseudo-terminal: these cases are POSIX-only. The portable loopback case is in
// record_command_test.cpp.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "analysis/exports/voxsift.h"
#include "tests/support/file_bytes.h"
#include "tests/support/run_command.h"
#include "tests/support/wait_until.h"
#include "tests/tools/rtp_sender.h"
#include "tests/tools/spawned_tool_posix.h"
#include "tests/tools/wav_samples.h"

namespace {

constexpr std::uint32_t CHUNK = rtp_sender::CHUNK;

// voxsift record running beside the test.
class recorder : public spawned_tool {
public:
    // listen, output ("" for call.wav in dir) and the working folder ("" for this one) are optional.
    recorder(const temp_dir& dir, const std::string& seconds, bool terminal = false,
             const std::string& listen = "127.0.0.1:0", const std::string& output = "", const std::string& cwd = "")
        : spawned_tool(dir, {"record", "--listen", listen, "--seconds", seconds, "-o", output.empty() ? dir.file("call.wav") : output},
                       terminal, cwd),
          wav(output.empty() ? dir.file("call.wav") : output)
    {
    }

    const std::string wav;
};

// The recording holds the decoded chunks of first, first + 1, ... in order, with nothing else.
void expect_consecutive_chunks(const rtp_sender& sender, const std::vector<unsigned char>& pcm, std::uint16_t first,
                               std::size_t chunks)
{
    ASSERT_EQ(pcm.size(), chunks * CHUNK);
    for (std::size_t i = 0; i < chunks; ++i) {
        const std::vector<unsigned char> expected = sender.chunk_of(static_cast<std::uint16_t>(first + i));
        ASSERT_TRUE(std::equal(expected.begin(), expected.end(), pcm.begin() + i * CHUNK)) << "chunk " << i;
    }
}

class voxsift_record : public ::testing::Test {
protected:
    // Starts the tool on a free loopback port; the port once it listens, 0 when it does not.
    std::uint16_t start(const std::string& seconds)
    {
        rec = std::make_unique<recorder>(dir, seconds);
        return rec->pid > 0 ? rec->wait_listening() : 0;
    }
    // A recording ended by Ctrl-C runs on a terminal: its live line shows when every packet
    // sent is in the buffer, and a Ctrl-C after that cuts none off, however slow the machine.
    bool wait_shown(std::uint32_t packets) const
    {
        const std::string shown = ", " + std::to_string(packets) + " packets, " + std::to_string(packets * CHUNK) + " bytes ";
        return wait_until([&] { return read_file_text(rec->err).find(shown) != std::string::npos; },
                          std::chrono::milliseconds(spawned_tool::WAIT_MS));
    }
    int finish()
    {
        const int status = rec->wait();
        out = read_file_text(rec->out);
        err = read_file_text(rec->err);
        return status;
    }

    temp_dir dir;
    std::unique_ptr<recorder> rec;
    std::string out, err;
};

TEST_F(voxsift_record, ctrl_c_stops_the_recording_and_still_saves_it)
{
    rec = std::make_unique<recorder>(dir, "600", true);
    ASSERT_GT(rec->pid, 0);
    const std::uint16_t port = rec->wait_listening();
    ASSERT_NE(port, 0) << read_file_text(rec->err);
    rtp_sender sender(port, 0);
    for (std::uint16_t s = 900; s < 910; ++s) ASSERT_TRUE(sender.send(s));
    ASSERT_TRUE(wait_shown(10)) << read_file_text(rec->err);
    ASSERT_EQ(kill(rec->pid, SIGINT), 0);
    ASSERT_EQ(finish(), 0) << err;

    EXPECT_EQ(out.rfind("recorded 10 packets, 3200 bytes (0.20 s of audio) in ", 0), 0u) << out;
    EXPECT_NE(out.find(" s, interrupted\n"), std::string::npos) << out;
    EXPECT_EQ(check_wav_file(rec->wav.c_str()), 0);
    expect_consecutive_chunks(sender, load_wav(rec->wav), 900, 10);
}

TEST_F(voxsift_record, stops_when_the_buffer_is_full)
{
    const std::uint16_t port = start("2");  // 32000 bytes: 100 packets of 20 ms
    ASSERT_NE(port, 0);
    rtp_sender sender(port, 8);  // A-law this time, across the sequence wrap
    for (std::uint16_t s = 65500, i = 0; i < 110; ++s, ++i) ASSERT_TRUE(sender.send(s));
    ASSERT_EQ(finish(), 0) << err;

    EXPECT_NE(out.find(", 32000 bytes (2.00 s of audio) in "), std::string::npos) << out;
    EXPECT_NE(out.find(" s, the buffer is full\n"), std::string::npos) << out;
    expect_consecutive_chunks(sender, load_wav(rec->wav), 65500, 100);
}

TEST_F(voxsift_record, records_for_the_seconds_given)
{
    const std::uint16_t port = start("1");
    ASSERT_NE(port, 0);
    rtp_sender sender(port, 0);
    ASSERT_TRUE(sender.send(40));
    ASSERT_TRUE(sender.send(41));
    ASSERT_EQ(finish(), 0) << err;
    EXPECT_NE(out.find(", time is up\n"), std::string::npos) << out;
    EXPECT_EQ(err.find('\r'), std::string::npos) << "no live line when standard error is no terminal";
    expect_consecutive_chunks(sender, load_wav(rec->wav), 40, 2);
}

TEST_F(voxsift_record, shows_a_live_line_on_a_terminal)
{
    rec = std::make_unique<recorder>(dir, "1", true);
    ASSERT_GT(rec->pid, 0);
    const std::uint16_t port = rec->wait_listening();
    ASSERT_NE(port, 0) << read_file_text(rec->err);
    rtp_sender sender(port, 0);
    for (std::uint16_t s = 1; s <= 3; ++s) ASSERT_TRUE(sender.send(s));
    ASSERT_EQ(finish(), 0) << err;
    EXPECT_NE(err.find("\rrecording: "), std::string::npos) << err;
    // The last state stays on the screen, with the line ended.
    EXPECT_NE(err.find(" s, 3 packets, 960 bytes \r\n"), std::string::npos) << err;
    EXPECT_NE(out.find("recorded 3 packets, 960 bytes"), std::string::npos) << out;
}

TEST_F(voxsift_record, writes_no_file_when_nothing_arrived)
{
    const std::string wav = dir.file("none.wav");
    const command_result r =
        run_command(built_program("voxsift") + " record --listen 127.0.0.1:0 --seconds 1 -o '" + wav + "'");
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.err.find("voxsift: no audio was received; '" + wav + "' was not written\n"), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(wav));
}

TEST_F(voxsift_record, refuses_an_address_it_cannot_listen_on)
{
    net_socket holder;
    const ip_address ip("127.0.0.1");
    const socket_address any(&ip, 0);
    ASSERT_TRUE(holder.bind(&any));
    const std::string busy = holder.get_local_address().to_string();
    struct case_ {
        const char* name;
        std::string listen;
        std::string error;
    };
    const case_ cases[] = {
        {"an unknown name", "nosuchhost.invalid:5004", "voxsift: 'nosuchhost.invalid' is not an IPv4 or IPv6 address, nor a name this machine resolves\n"},
        {"no port", "127.0.0.1", "voxsift: '127.0.0.1' is not ADDR:PORT\n"},
        {"not a local address", "192.0.2.1:5004",
         "voxsift: could not bind a UDP socket to 192.0.2.1:5004: not an address of this machine\n"},
        {"a busy port", busy, "voxsift: could not bind a UDP socket to " + busy + ": address in use\n"},
    };
    for (const case_& c : cases) {
        SCOPED_TRACE(c.name);
        const command_result r = run_command(built_program("voxsift") + " record --listen " + c.listen +
                                             " --seconds 1 -o '" + dir.file("x.wav") + "'");
        EXPECT_EQ(r.exit_code, 1);
        // One line of the tool's own: the library's message only with --verbose.
        EXPECT_EQ(r.err, c.error);
    }
}

// The output is tried before listening, so a bad path costs no recording.
TEST_F(voxsift_record, refuses_an_output_it_cannot_create_before_listening)
{
    ASSERT_EQ(mkfifo(dir.file("pipe").c_str(), 0600), 0);
    struct case_ {
        const char* name;
        std::string output;
        std::string error;
    };
    const case_ cases[] = {
        {"missing folder", dir.file("no/x.wav"),
         "voxsift: could not create '" + dir.file("no/x.wav") + "' (No such file or directory)\n"},
        {"a folder", dir.path(), "voxsift: '" + dir.path() + "' is a directory\n"},
        // Opening these would block until a reader comes, or write nowhere.
        {"a named pipe", dir.file("pipe"), "voxsift: '" + dir.file("pipe") + "' is a named pipe, not a file\n"},
        {"a device", "/dev/null", "voxsift: '/dev/null' is a device, not a file\n"},
    };
    for (const case_& c : cases) {
        SCOPED_TRACE(c.name);
        const command_result r = run_command(built_program("voxsift") + " record --listen 127.0.0.1:0 --seconds 30 -o '" +
                                             c.output + "'");
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, c.error);
    }
}

// When the output's folder goes away during the recording, the audio lands in a file
// of its own in the current folder, named in the message.
TEST_F(voxsift_record, saves_the_audio_elsewhere_when_the_output_fails_at_the_end)
{
    std::filesystem::create_directory(dir.file("work"));
    std::filesystem::create_directory(dir.file("gone"));
    rec = std::make_unique<recorder>(dir, "600", true, "127.0.0.1:0", dir.file("gone/call.wav"), dir.file("work"));
    ASSERT_GT(rec->pid, 0);
    const std::uint16_t port = rec->wait_listening();
    ASSERT_NE(port, 0);
    std::filesystem::remove_all(dir.file("gone"));
    rtp_sender sender(port, 0);
    for (std::uint16_t s = 7; s < 10; ++s) ASSERT_TRUE(sender.send(s));
    ASSERT_TRUE(wait_shown(3)) << read_file_text(rec->err);
    ASSERT_EQ(kill(rec->pid, SIGINT), 0);
    EXPECT_EQ(finish(), 1);

    const std::string said = "voxsift: could not write '" + dir.file("gone/call.wav") +
                             "' (No such file or directory); the recording is saved as './voxsift-recording-";
    ASSERT_NE(err.find(said), std::string::npos) << err;
    const std::string name = err.substr(err.find(said) + said.size() - std::string("voxsift-recording-").size());
    const std::string saved = dir.file("work/" + name.substr(0, name.find('\'')));
    expect_consecutive_chunks(sender, load_wav(saved), 7, 3);
}

// [::] takes IPv4 senders as well as IPv6 ones; [::1] stays IPv6 only as it must.
TEST_F(voxsift_record, records_over_ipv6_and_dual_stack)
{
    struct case_ {
        const char* name;
        const char* listen;
        const char* shown;  // the address in the listening line
        const char* sender;
    };
    const case_ cases[] = {
        {"IPv6 loopback", "[::1]:0", "[::1]", "::1"},
        {"any address, IPv4 sender", "[::]:0", "[::]", "127.0.0.1"},
        {"any address, IPv6 sender", "[::]:0", "[::]", "::1"},
    };
    for (const case_& c : cases) {
        SCOPED_TRACE(c.name);
        rec = std::make_unique<recorder>(dir, "600", true, c.listen);
        ASSERT_GT(rec->pid, 0);
        const std::uint16_t port = rec->wait_listening(c.shown);
        ASSERT_NE(port, 0) << read_file_text(rec->err);
        rtp_sender sender(port, 0, c.sender);
        for (std::uint16_t s = 20; s < 24; ++s) ASSERT_TRUE(sender.send(s));
        ASSERT_TRUE(wait_shown(4)) << read_file_text(rec->err);
        ASSERT_EQ(kill(rec->pid, SIGINT), 0);
        ASSERT_EQ(finish(), 0) << err;
        expect_consecutive_chunks(sender, load_wav(rec->wav), 20, 4);
        std::filesystem::remove(rec->wav);
    }
}

// With -o - the WAV file is the whole of standard output and the totals move to standard error.
TEST_F(voxsift_record, writes_the_wav_file_to_standard_output_for_a_dash)
{
    rec = std::make_unique<recorder>(dir, "600", true, "127.0.0.1:0", "-");
    ASSERT_GT(rec->pid, 0);
    const std::uint16_t port = rec->wait_listening();
    ASSERT_NE(port, 0);
    rtp_sender sender(port, 8);
    for (std::uint16_t s = 3; s < 5; ++s) ASSERT_TRUE(sender.send(s));
    ASSERT_TRUE(wait_shown(2)) << read_file_text(rec->err);
    ASSERT_EQ(kill(rec->pid, SIGINT), 0);
    ASSERT_EQ(finish(), 0) << err;
    EXPECT_NE(err.find("recorded 2 packets, 640 bytes"), std::string::npos) << err;
    EXPECT_FALSE(std::filesystem::exists("-"));
    expect_consecutive_chunks(sender, load_wav(rec->out), 3, 2);
}

// A packet of another source far ahead of the call adds no audio; the totals count it. The
// recording ends when the buffer is full, so no sleep decides what it holds.
TEST_F(voxsift_record, counts_what_another_source_sent_and_records_none_of_it)
{
    const std::uint16_t port = start("4");  // 64000 bytes: 200 packets of 20 ms
    ASSERT_NE(port, 0);
    rtp_sender sender(port, 0);
    rtp_sender spoofer(port, 0);
    spoofer.ssrc = 0x5b00f;
    for (std::uint16_t s = 100; s < 300; ++s) {
        ASSERT_TRUE(sender.send(s));
        if (s == 150) {
            ASSERT_TRUE(spoofer.send(32150));
        }
    }
    ASSERT_EQ(finish(), 0) << err;
    EXPECT_EQ(out.rfind("recorded 200 packets, 64000 bytes (4.00 s of audio) in ", 0), 0u) << out;
    EXPECT_NE(out.find(" s, the buffer is full\ndropped 1 packet of another sender at the caller's address (another port or SSRC)\n"), std::string::npos)
        << out;
    expect_consecutive_chunks(sender, load_wav(rec->wav), 100, 200);
}

}  // namespace

namespace {

// Killed outright, a recording leaves its temporary file beside the output, named in the
// listening line: a WAV file that check accepts and analyze reads, with all the audio that
// was in at least a second before the kill (its header is settled once a second).
TEST_F(voxsift_record, killed_outright_it_leaves_a_file_that_reads)
{
    const std::uint16_t port = start("600");
    ASSERT_NE(port, 0);
    const std::string temporary = growing_file(read_file_text(rec->err));
    ASSERT_FALSE(temporary.empty()) << read_file_text(rec->err);
    EXPECT_EQ(std::filesystem::path(temporary).parent_path(), std::filesystem::path(rec->wav).parent_path());
    rtp_sender sender(port, 0);
    for (std::uint16_t s = 1; s <= 100; ++s) ASSERT_TRUE(sender.send(s));
    ASSERT_TRUE(wait_until([&] { return load_wav(temporary).size() == 100 * CHUNK; },
                           std::chrono::milliseconds(spawned_tool::WAIT_MS)));
    ASSERT_EQ(kill(rec->pid, SIGKILL), 0);
    finish();

    EXPECT_EQ(check_wav_file(temporary.c_str()), 0);
    expect_consecutive_chunks(sender, load_wav(temporary), 1, 100);
    const command_result analysed = run_command(built_program("voxsift") + " analyze '" + temporary + "'");
    EXPECT_EQ(analysed.exit_code, 0) << analysed.err;
    EXPECT_EQ(std::count(analysed.out.begin(), analysed.out.end(), '\n'), 99);
    EXPECT_FALSE(std::filesystem::exists(rec->wav)) << "the output takes its name only at the end";
}

}  // namespace
