// listen ADDR:FIRST-LAST: one call per port, served together on one thread.

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "analysis/kit/feature_writer.h"
#include "analysis/kit/live_calls.h"
#include "analysis/kit/transform_stage.h"
#include "analysis/kit/wisdom_cache.h"
#include "server/engine/rtp_media_stream.h"
#include "server/net/socket_address.h"
#include "tools/voxsift/call_report.h"
#include "tools/voxsift/listen_options.h"
#include "tools/voxsift/open_files.h"
#include "tools/voxsift/terminal.h"
#include "tools/voxsift/tool.h"

namespace fs = std::filesystem;

namespace {

constexpr std::chrono::milliseconds STATUS_EVERY{100};
// Ten ticks of 100 ms make the second.
constexpr unsigned int STATUSES_PER_FLUSH = 10;  // the features reach their files once a second

// One call's features in its file, flushed now and then rather than after every frame; a
// failure ends them, not the call.
class port_features : public i_frame_sink {
public:
    // Passes itself to the steps as their sink, so an object must not move once built;
    // open_outputs keeps each one on the heap for that.
    explicit port_features(const listen_options& o)
        : steps(o.steps, o.features, *this, transform_stage::e_normalisation::running)
    {
    }
    void prepare(frame_run& run) override { writer.prepare(run); }
    bool put(const frame_run& run, std::string& why) override
    {
        // The first failure sticks: later frames are refused with the same reason and the writer
        // is not tried again, so the file does not go on after a gap.
        if (!failed.empty()) {
            why = failed;
            return false;
        }
        // On failure the comma expression keeps the reason and yields false. A failure is
        // remembered by its text, so it counts only with a reason that is not empty.
        return writer.put(run, why) || (failed = why, false);
    }
    void flush()
    {
        // A failed flush puts its reason straight into failed and so ends the features as a failed
        // put does.
        if (failed.empty()) writer.flush(failed);
    }

    feature_writer writer;
    std::string failed;
    // Declared last, so it is built after the writer and failed and destroyed before them.
    transform_stage steps;  // in front of this, whose rows come through put
};

// DIR, a folder that exists or a name ending in a separator, which is made; false with why.
bool make_folder(const std::string& name, const char* option, std::string& why)
{
    std::error_code ec;
    // Refused are "-", a name that exists but is no folder, and a missing name without a separator
    // at its end. If nothing is there yet, "calls/" has no filename part and passes, while "calls"
    // has one and is refused.
    if (name == "-" || (fs::exists(name, ec) && !fs::is_directory(name, ec)) ||
        (!fs::is_directory(name, ec) && fs::path(name).has_filename())) {
        why = std::string("a range of ports needs ") + option + " DIR, a folder that exists or DIR/ to create it, for a "
              "file of each call; '" + name + "' is not one";
        return false;
    }
    // A folder that exists already is no error here, so both accepted cases take this path.
    fs::create_directories(name, ec);
    if (!ec) return true;
    why = "could not create the directory '" + name + "' (" + ec.message() + ")";
    return false;
}

// Folder "calls", port 5004 and ".csv" give 5004.csv inside calls.
std::string port_file(const std::string& folder, std::uint16_t port, const char* ending)
{
    return (fs::path(folder) / (std::to_string(port) + ending)).string();
}

// Needs open calls, since the files are named after their ports. It stops at the first failure,
// and the caller then gives up the whole range.
bool open_outputs(const listen_options& o, live_calls& calls, std::vector<std::unique_ptr<port_features>>& features,
                  std::string& why)
{
    const e_feature_format format = o.format == "npy" ? e_feature_format::npy : e_feature_format::csv;
    const char* ending = format == e_feature_format::npy ? ".npy" : ".csv";
    for (std::size_t i = 0; i < calls.size(); ++i) {
        live_call& call = calls.at(i);
        const std::uint16_t port = call.local_address().get_port();
        // Added in the order of the calls: features[i] belongs to calls.at(i), which
        // run_listen_range relies on when it finishes them.
        features.emplace_back(new port_features(o));
        port_features& f = *features.back();
        // The false differs from the single call's true; here the files are flushed from the
        // status tick instead.
        if (!f.writer.open(port_file(o.output, port, ending), format, o.width(), feature_writer::UNKNOWN_FRAMES, false,
                           why) ||
            !write_listen_header(o, f.writer, why))
            return false;
        if (!o.wav.empty() && !call.keep_audio(port_file(o.wav, port, ".wav"), why)) return false;
        // No queue stands between the steps and the file, unlike for a single call, so a slow
        // write holds up the thread that serves the calls.
        call.analyse(o.features, o.frame_ms, f.steps, &f.steps);
    }
    return true;
}

void show_status(const live_calls& calls)
{
    std::uint64_t packets = 0, lost = 0, heard = 0;
    for (std::size_t i = 0; i < calls.size(); ++i) {
        const rtp_media_stream& s = calls.at(i).counters();
        packets += s.get_received_count();
        lost += s.get_lost_count();
        // Adds 1 for a call that has had a packet: ports with 120, 0 and 80 packets show as 2 of 3
        // calls and 200 packets.
        heard += s.get_received_count() != 0;
    }
    std::fprintf(stderr, "\rlistening: %7.1f s, %llu of %zu calls, %llu packets, %llu lost ", calls.elapsed(),
                 static_cast<unsigned long long>(heard), calls.size(), static_cast<unsigned long long>(packets),
                 static_cast<unsigned long long>(lost));
    std::fflush(stderr);
}

// The call's line of totals and its files; the exit status for it (a silent port writes nothing).
int finish_call(live_call& call, port_features& features, double elapsed)
{
    const std::string port = std::to_string(call.local_address().get_port()) + ": ";
    report_totals(call, elapsed, port);
    // A silent port is no failure by itself; run_listen_range fails only when none was heard.
    if (call.bytes() == 0) {
        features.writer.abandon();
        call.abandon_audio();
        return 0;
    }
    int status = 0;
    // Starts from an earlier failure, if there was one: close is then skipped and that reason is
    // reported. Otherwise close gives its own.
    std::string why = features.failed;
    if (!why.empty() || !features.writer.close(why)) {
        features.writer.abandon();
        status = tool_fail(port + why);
    }
    // Tried even when the features failed, so that their loss does not cost the audio.
    if (!call.save_audio(why)) status = tool_fail(port + why);
    return status;
}

void say_listening(const listen_options& o, const live_calls& calls)
{
    std::fprintf(stderr, "voxsift: listening on %s-%u for %u s (%zu calls)", calls.at(0).local_address().to_string().c_str(),
                 static_cast<unsigned>(calls.at(calls.size() - 1).local_address().get_port()), o.seconds, calls.size());
    // The first call's path stands as the example for them all; it is empty when no audio is kept.
    const std::string growing = calls.at(0).audio_path();
    if (!growing.empty())
        std::fprintf(stderr, "; each call's audio goes to a temporary file beside its own, as '%s', until the end",
                     growing.c_str());
    std::fputc('\n', stderr);
    std::fflush(stderr);
}

}  // namespace

int run_listen_range(const listen_options& o, const socket_address& first, std::uint32_t count)
{
    std::string why;
    if (!make_folder(o.output, "-o", why) || (!o.wav.empty() && !make_folder(o.wav, "--wav", why)))
        return tool_fail(why);
    // A socket and up to four files for each call.
    open_files::allow(count * 5 + 64);
    live_calls calls;
    std::vector<std::unique_ptr<port_features>> features;
    wisdom_cache cache;
    cache.load();
    // The sockets are opened before the files, whose names come from the ports.
    if (!calls.open(first, count, o.seconds, why) || !open_outputs(o, calls, features, why)) return tool_fail(why);
    terminal::catch_interrupt();
    if (!calls.start(why)) return tool_fail(why);
    say_listening(o, calls);
    const bool live = terminal::stderr_is_terminal();
    unsigned int statuses = 0;
    calls.serve([] { return terminal::interrupted() ? "interrupted" : nullptr; },
                [&] {
                    if (live) show_status(calls);
                    // Counted without a terminal too, so the files are flushed at ticks 10, 20, 30
                    // and so on, whether or not there is a live line.
                    if (++statuses % STATUSES_PER_FLUSH != 0) return;
                    for (const auto& f : features) f->flush();
                },
                STATUS_EVERY);
    if (live) {
        show_status(calls);
        std::fputc('\n', stderr);
    }
    // One time serves for all the calls, taken before their files are finished.
    const double elapsed = calls.elapsed();
    cache.save();
    int status = 0;
    bool heard = false;
    for (std::size_t i = 0; i < calls.size(); ++i) {
        heard = heard || calls.at(i).bytes() != 0;
        // The loop goes on after a failure, so one bad file does not cost the other calls theirs;
        // once set, the status stays 1.
        if (finish_call(calls.at(i), *features[i], elapsed) != 0) status = 1;
    }
    // With four ports, three silent ones still leave the status to the fourth; four silent ones
    // fail.
    if (!heard) return tool_fail("no audio was received on any of the " + std::to_string(count) + " ports; nothing was written");
    return status;
}
