#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "analysis/exports/voxsift.h"
#include "server/net/ip_address.h"
#include "server/net/net_socket.h"
#include "server/net/socket_address.h"
#include "tests/support/file_bytes.h"
#include "tests/support/npy_array.h"
#include "tests/support/run_command.h"
#include "tests/tools/listening_port.h"
#include "tests/tools/rtp_sender.h"
#include "tests/tools/wav_samples.h"

namespace {

constexpr int WAIT_MS = 60000;  // generous: the tool starts in far less, also under Wine
constexpr std::uint32_t SECONDS = 4;
constexpr std::size_t CHUNKS = SECONDS * 8000 * 2 / rtp_sender::CHUNK;  // a full buffer
constexpr std::size_t SENT_CHUNKS = 25;  // of audio each packet's own; the rest repeats the last

std::string voxsift() { return built_program("voxsift"); }

// A free loopback port: bound once by the system's choice, then let go for the listener.
std::uint16_t free_port()
{
    net_socket probe;
    const ip_address ip("127.0.0.1");
    const socket_address any(&ip, 0);
    return probe.bind(&any) ? probe.get_local_port() : 0;
}

// voxsift listen on a thread of the test, its standard output and error in files the test
// reads while it runs. The plan cache is the test's own, shared with the analysis it is
// compared with: the same plans give the same bits.
class listener {
public:
    listener(const temp_dir& dir, const std::string& arguments)
        : out(dir.file("out")), err(dir.file("err")), cache(dir.file("cache"))
    {
        const std::string line = "XDG_CACHE_HOME='" + cache + "' " + voxsift() + " listen " + arguments;
        runner = std::thread([this, line] { result = run_command(line, "", out, err); });
    }
    ~listener() { finish(); }

    // Once the line "voxsift: listening on ..." is complete.
    bool wait_listening() const { return listening_port(err, std::chrono::milliseconds(WAIT_MS)) != 0; }
    const command_result& finish()
    {
        if (runner.joinable()) runner.join();
        return result;
    }

    const std::string out, err, cache;

private:
    std::thread runner;
    command_result result{-1, "", ""};
};

std::size_t lines_in(const std::string& text)
{
    std::size_t lines = 0;
    for (char c : text) lines += c == '\n';
    return lines;
}

// The lines listen wrote are what analyze writes for the WAV file listen saved, but for one
// more last frame when a frame ends exactly at the end of the audio.
void expect_what_analyze_writes(const std::string& listened, const std::string& wav, const std::string& cache,
                                unsigned int features, unsigned int frame_ms)
{
    const command_result analysed = run_command("XDG_CACHE_HOME='" + cache + "' " + voxsift() + " analyze '" + wav +
                                                "' --features " + std::to_string(features) + " --frame-ms " +
                                                std::to_string(frame_ms));
    ASSERT_EQ(analysed.exit_code, 0) << analysed.err;
    const std::size_t bytes = load_wav(wav).size();
    const std::size_t frame_bytes = voxsift_frame_bytes(frame_ms);
    EXPECT_EQ(lines_in(listened), bytes / frame_bytes);
    const std::size_t more = bytes % frame_bytes == 0 ? 1 : 0;
    EXPECT_EQ(lines_in(analysed.out) + more, lines_in(listened));
    ASSERT_LE(analysed.out.size(), listened.size());
    EXPECT_EQ(listened.substr(0, analysed.out.size()), analysed.out);
}

// The oracle over loopback: what listen writes is what analyze writes for the audio it kept.
// Each case's packets are followed by the next numbers, then by one numbered past the end
// of the buffer: the collector fills the gap before it with the last audio, and the full
// buffer ends the listening. The WAV file holds each packet's audio where the collector put
// it, a lost or late packet's place filled with the audio before it.
TEST(voxsift_listen, writes_what_analyze_writes_for_the_audio_it_kept)
{
    struct case_ {
        const char* name;
        std::uint8_t payload_type;
        unsigned int features;
        unsigned int frame_ms;
        std::vector<std::uint16_t> sent;
        std::vector<std::uint16_t> kept;  // whose audio each chunk of the file is
        std::uint64_t lost;
        bool pause;  // half a second without packets in the middle
    };
    const case_ cases[] = {
        {"PCMU in order", 0, 20, 20, {1, 2, 3}, {1, 2, 3}, 0, false},
        {"PCMA with a lost packet", 8, 20, 30, {10, 11, 13}, {10, 11, 11, 13}, 1, false},
        {"PCMU with a reordered packet", 0, 13, 25, {10, 11, 13, 12, 14}, {10, 11, 11, 13, 14}, 1, false},
        {"PCMA with a pause", 8, 40, 7, {65534, 65535, 0}, {65534, 65535, 0}, 0, true},
    };
    for (const case_& c : cases) {
        SCOPED_TRACE(c.name);
        temp_dir dir;
        const std::uint16_t port = free_port();
        ASSERT_NE(port, 0);
        const std::string wav = dir.file("call.wav");
        listener l(dir, "127.0.0.1:" + std::to_string(port) + " --seconds " + std::to_string(SECONDS) +
                            " --features " + std::to_string(c.features) + " --frame-ms " + std::to_string(c.frame_ms) +
                            " --wav '" + wav + "'");
        ASSERT_TRUE(l.wait_listening()) << read_file_text(l.err);

        rtp_sender sender(port, c.payload_type);
        for (std::uint16_t s : c.sent) ASSERT_TRUE(sender.send(s));
        if (c.pause) std::this_thread::sleep_for(std::chrono::milliseconds(500));
        std::vector<std::uint16_t> kept = c.kept;
        std::size_t sent = c.sent.size();
        std::uint16_t s = static_cast<std::uint16_t>(kept.back() + 1);
        for (; kept.size() < SENT_CHUNKS; ++s, ++sent) {
            ASSERT_TRUE(sender.send(s));
            kept.push_back(s);
        }
        // A few packets fill the buffer before the time is up, however slowly a busy machine
        // hands them to the listener: under Wine on two busy processors it took in fewer
        // than the fifty a second a call sends.
        const std::size_t rest = CHUNKS - kept.size();
        ASSERT_TRUE(sender.send(static_cast<std::uint16_t>(s + rest)));
        ++sent;
        kept.insert(kept.end(), rest, kept.back());
        const command_result r = l.finish();
        ASSERT_EQ(r.exit_code, 0) << r.err;
        const std::string totals = "received " + std::to_string(sent) + " packets (" + std::to_string(c.lost + rest) +
                                   " lost), " + std::to_string(CHUNKS * rtp_sender::CHUNK) + " bytes (" +
                                   std::to_string(SECONDS) + ".00 s of audio) in ";
        EXPECT_NE(r.err.find("\n" + totals), std::string::npos) << r.err;
        const std::size_t frames = CHUNKS * rtp_sender::CHUNK / voxsift_frame_bytes(c.frame_ms);
        EXPECT_NE(r.err.find(" s, the buffer is full; " + std::to_string(frames) + " frames\n"), std::string::npos)
            << r.err;
        EXPECT_EQ(r.err.find('\r'), std::string::npos) << "no live line when standard error is a file";

        std::vector<unsigned char> expected;
        for (std::uint16_t s : kept) {
            const std::vector<unsigned char> chunk = sender.chunk_of(s);
            expected.insert(expected.end(), chunk.begin(), chunk.end());
        }
        EXPECT_EQ(load_wav(wav), expected);
        expect_what_analyze_writes(read_file_text(l.out), wav, l.cache, c.features, c.frame_ms);
    }
}

// Every refusal comes before listening, with one sentence; the port is not held afterwards.
TEST(voxsift_listen, refuses_what_it_cannot_take_before_listening)
{
    temp_dir dir;
    net_socket holder;
    const ip_address ip("127.0.0.1");
    const socket_address any(&ip, 0);
    ASSERT_TRUE(holder.bind(&any));
    const std::string busy = holder.get_local_address().to_string();
    const std::string missing = dir.file("no/x");
    struct case_ {
        const char* name;
        std::string arguments;
        int status;
        std::string error;
    };
    const case_ cases[] = {
        {"an unknown name", "nosuchhost.invalid:5004 --seconds 1", 1, "voxsift: 'nosuchhost.invalid' is not an IPv4 or IPv6 address, nor a name this machine resolves\n"},
        {"no port", "127.0.0.1 --seconds 1", 1, "voxsift: '127.0.0.1' is not ADDR:PORT\n"},
        {"a busy port", busy + " --seconds 1", 1, "voxsift: could not bind a UDP socket to " + busy + ": address in use\n"},
        {"features to a missing folder", "127.0.0.1:0 --seconds 1 -o '" + missing + ".csv'", 1,
         "voxsift: could not create '" + missing + ".csv' (No such file or directory)\n"},
        {"audio to a missing folder", "127.0.0.1:0 --seconds 1 --wav '" + missing + ".wav'", 1,
         "voxsift: could not create '" + missing + ".wav' (No such file or directory)\n"},
        {"both to standard output", "127.0.0.1:0 --seconds 1 --wav -", 2,
         "voxsift: the features and the audio cannot both go to standard output\n"},
        {"a range without a folder", "127.0.0.1:5004-5005 --seconds 1", 1,
         "voxsift: a range of ports needs -o DIR, a folder that exists or DIR/ to create it, for a file of each "
         "call; '-' is not one\n"},
        {"more cepstra than filters", "127.0.0.1:0 --seconds 1 --mfcc 21", 2,
         "voxsift: --mfcc 21: there are at most as many cepstral coefficients as mel filters (--features 20)\n"},
        {"a lifter without cepstra", "127.0.0.1:0 --seconds 1 --lifter 22", 2,
         "voxsift: --lifter 22 weighs cepstra: give --mfcc N too\n"},
        {"a header for a .npy output", "127.0.0.1:0 --seconds 1 --header -o '" + missing + ".npy'", 2,
         "voxsift: --header names the columns of CSV output; a .npy array has none\n"},
        {"a header for a range's .npy files", "127.0.0.1:5004-5005 --seconds 1 --header --format npy -o '" +
         dir.file("f/") + "'", 2, "voxsift: --header names the columns of CSV output; a .npy array has none\n"},
        {"a range backwards", "127.0.0.1:5005-5004 --seconds 1", 1,
         "voxsift: '5005-5004' is not a range of ports FIRST-LAST from 1 to 65535, FIRST not above LAST\n"},
    };
    for (const case_& c : cases) {
        SCOPED_TRACE(c.name);
        const command_result r = run_command(voxsift() + " listen " + c.arguments);
        EXPECT_EQ(r.exit_code, c.status);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, c.error);
    }
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

std::vector<double> csv_values(const std::string& text)
{
    std::vector<double> values;
    const char* at = text.c_str();
    while (*at != '\0') {
        char* end = nullptr;
        values.push_back(std::strtod(at, &end));
        at = *end == '\0' ? end : end + 1;
    }
    return values;
}

// Row t of `rows` less the mean of rows max(0, t - window + 1) .. t, divided by their
// population standard deviation (1 where it is 0; a column the same over them is 0).
std::vector<double> running_reference(const std::vector<double>& rows, std::size_t width, std::size_t window)
{
    std::vector<double> out(rows.size());
    const std::size_t count = rows.size() / width;
    for (std::size_t t = 0; t < count; ++t) {
        const std::size_t first = t + 1 > window ? t + 1 - window : 0;
        const double n = static_cast<double>(t + 1 - first);
        for (std::size_t c = 0; c < width; ++c) {
            double sum = 0, squares = 0;
            bool same = true;
            for (std::size_t r = first; r <= t; ++r) {
                sum += rows[r * width + c];
                same = same && rows[r * width + c] == rows[t * width + c];
            }
            const double mean = sum / n;
            for (std::size_t r = first; r <= t; ++r) squares += (rows[r * width + c] - mean) * (rows[r * width + c] - mean);
            const double deviation = std::sqrt(squares / n);
            out[t * width + c] = same ? 0.0 : (rows[t * width + c] - mean) / (deviation > 0 ? deviation : 1.0);
        }
    }
    return out;
}

// Packets enough for one of the listener's calls of `seconds`, then one numbered past its
// buffer's end, which fills the gap with the last audio and so ends the call.
void send_a_whole_call(rtp_sender& sender, std::uint16_t first, std::uint32_t seconds)
{
    for (std::uint16_t s = first; s < first + SENT_CHUNKS; ++s) ASSERT_TRUE(sender.send(s));
    ASSERT_TRUE(sender.send(static_cast<std::uint16_t>(first + seconds * 8000 * 2 / rtp_sender::CHUNK)));
}

// The steps live: a whole call's lines are analyze's of its WAV file with the same steps
// (neither call's audio ends on a frame's end), the running normalisation a plain
// computation's over the last 600 frames (of 6 ms frames: the window moves for 66 of them).
TEST(voxsift_listen, takes_the_feature_steps_live)
{
    struct case_ {
        const char* name;
        std::string steps;
        unsigned int frame_ms;
        bool running;  // --cmvn: compared with the plain computation over analyze's lines of the other steps
    };
    const case_ cases[] = {
        {"cepstra, liftered, with a header", "--mfcc 13 --lifter 22 --header", 30, false},
        {"first-order deltas", "--deltas 1", 30, false},
        {"second-order deltas of cepstra", "--mfcc 8 --deltas 2", 30, false},
        {"the running normalisation", "--cmvn", 6, true},
        {"the running normalisation of deltas", "--deltas 2 --cmvn", 6, true},
    };
    for (const case_& c : cases) {
        SCOPED_TRACE(c.name);
        temp_dir dir;
        const std::string wav = dir.file("call.wav");
        listener l(dir, "127.0.0.1:0 --seconds " + std::to_string(SECONDS) + " --frame-ms " +
                            std::to_string(c.frame_ms) + " " + c.steps + " --wav '" + wav + "'");
        const std::uint16_t port = listening_port(l.err, std::chrono::milliseconds(WAIT_MS));
        ASSERT_NE(port, 0) << read_file_text(l.err);
        rtp_sender sender(port, 0);
        send_a_whole_call(sender, 1, SECONDS);
        const command_result r = l.finish();
        ASSERT_EQ(r.exit_code, 0) << r.err;
        std::string analyse_steps = c.steps;
        if (c.running) analyse_steps.erase(analyse_steps.find("--cmvn"));
        const command_result analysed =
            run_command("XDG_CACHE_HOME='" + l.cache + "' " + voxsift() + " analyze '" + wav + "' --frame-ms " +
                        std::to_string(c.frame_ms) + " " + analyse_steps);
        ASSERT_EQ(analysed.exit_code, 0) << analysed.err;
        const std::string listened = read_file_text(l.out);
        ASSERT_EQ(lines_in(listened), SECONDS * 16000 / voxsift_frame_bytes(c.frame_ms) + (c.steps.find("--header") != std::string::npos));
        if (!c.running) {
            EXPECT_EQ(listened, analysed.out);
            continue;
        }
        const std::size_t width = 20 * (c.steps.find("--deltas 2") != std::string::npos ? 3 : 1);
        const std::vector<double> want = running_reference(csv_values(analysed.out), width, 600);
        const std::vector<double> got = csv_values(listened);
        ASSERT_EQ(got.size(), want.size());
        for (std::size_t i = 0; i < got.size(); ++i)
            ASSERT_NEAR(got[i], want[i], 1e-12 * std::max(1.0, std::fabs(want[i]))) << "value " << i;
    }
}

// Each call of a range takes the steps into its own file: a .npy of each port equal to
// analyze's of the port's WAV file.
TEST(voxsift_listen, takes_the_steps_for_each_call_of_a_range)
{
    constexpr std::uint32_t CALL_SECONDS = 1;
    std::uint16_t first = 0;
    for (std::uint16_t base = 23000; base < 40000 && first == 0; base += 2) {
        net_socket a, b;
        const ip_address ip("127.0.0.1");
        const socket_address at_a(&ip, base), at_b(&ip, static_cast<std::uint16_t>(base + 1));
        if (a.bind(&at_a) && b.bind(&at_b)) first = base;
    }
    ASSERT_NE(first, 0);
    temp_dir dir;
    const std::string steps = " --features 24 --mfcc 12 --lifter 22 --deltas 2";
    listener l(dir, "127.0.0.1:" + std::to_string(first) + "-" + std::to_string(first + 1) + " --seconds " +
                        std::to_string(CALL_SECONDS) + steps + " --frame-ms 30 --format npy -o '" + dir.file("f/") +
                        "' --wav '" + dir.file("w/") + "'");
    ASSERT_TRUE(l.wait_listening()) << read_file_text(l.err);
    for (std::uint16_t i = 0; i < 2; ++i) {
        rtp_sender sender(static_cast<std::uint16_t>(first + i), 8);
        send_a_whole_call(sender, static_cast<std::uint16_t>(100 * i + 1), CALL_SECONDS);
    }
    const command_result r = l.finish();
    ASSERT_EQ(r.exit_code, 0) << r.err;
    for (std::uint16_t i = 0; i < 2; ++i) {
        const std::string port = std::to_string(first + i);
        SCOPED_TRACE(port);
        const std::string npy = dir.file("a" + port + ".npy");
        const command_result analysed = run_command("XDG_CACHE_HOME='" + l.cache + "' " + voxsift() + " analyze '" +
                                                    dir.file("w/" + port + ".wav") + "'" + steps +
                                                    " --frame-ms 30 -o '" + npy + "'");
        ASSERT_EQ(analysed.exit_code, 0) << analysed.err;
        const npy_array listened = npy_array::read(read_file_bytes(dir.file("f/" + port + ".npy")));
        ASSERT_TRUE(listened.ok) << listened.problem;
        EXPECT_EQ(listened.shape, (std::vector<std::size_t>{CALL_SECONDS * 16000 / 480, 36}));
        EXPECT_EQ(listened.values, npy_array::read(read_file_bytes(npy)).values);
    }
}

TEST(voxsift_listen, writes_nothing_when_no_audio_arrived)
{
    temp_dir dir;
    const command_result r = run_command(voxsift() + " listen 127.0.0.1:0 --seconds 1 -o '" + dir.file("f.csv") +
                                         "' --wav '" + dir.file("call.wav") + "'");
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.err.find("received 0 packets (0 lost), 0 bytes (0.00 s of audio) in "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(" s, time is up; 0 frames\nvoxsift: no audio was received; nothing was written\n"),
              std::string::npos)
        << r.err;
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

// Packets of another codec are not audio this tool records: counted under their payload
// type, never taken as received, and nothing is written.
TEST(voxsift_listen, names_another_codec_and_writes_nothing)
{
    temp_dir dir;
    listener l(dir, "127.0.0.1:0 --seconds 2 -o '" + dir.file("f.csv") + "' --wav '" + dir.file("call.wav") + "'");
    const std::uint16_t port = listening_port(l.err, std::chrono::milliseconds(WAIT_MS));
    ASSERT_NE(port, 0) << read_file_text(l.err);
    rtp_sender sender(port, 9);  // G.722
    for (std::uint16_t s = 1; s <= 5; ++s) ASSERT_TRUE(sender.send(s));
    const command_result r = l.finish();
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.err.find("received 0 packets (0 lost), 0 bytes (0.00 s of audio) in "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("\nignored 5 packets of payload type 9: only PCMU (0) and PCMA (8) are recorded\n"
                         "voxsift: no audio was received; nothing was written\n"),
              std::string::npos)
        << r.err;
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()) ||
                (std::filesystem::exists(dir.file("cache")) && !std::filesystem::exists(dir.file("f.csv")) &&
                 !std::filesystem::exists(dir.file("call.wav"))));
}

}  // namespace
