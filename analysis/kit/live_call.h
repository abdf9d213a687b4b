#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "analysis/exports/voxsift.h"
#include "analysis/kit/call_buffer.h"
#include "analysis/kit/call_frame_source.h"
#include "analysis/kit/call_stream.h"
#include "analysis/kit/frame_pipeline.h"
#include "analysis/kit/growing_wav.h"
#include "analysis/kit/i_call_audio.h"
#include "analysis/kit/output_file.h"

class call_wakeup;
class i_frame_sink;
class rtp_media_stream;
class socket_address;
class socket_io_service;
class transform_stage;

// One call as a host listens to it: a collecting stream at one port, the buffer it fills
// (through the stream exports), the call's audio kept in a WAV file as it comes and its
// frames analysed as they come. A set of calls (live_calls) serves it on one thread:
// refresh whenever its stream signalled news, and once a second to settle its WAV file.
// The stream's packet callback signals only when a packet completed a frame (or filled the
// buffer): no wake-up for a packet that leaves the frame unfinished. A call served alone may
// instead be refreshed right in that callback, on the io service's thread, which spares a
// frame's line the wake-up of another thread; the serving thread then settles and ends it.
//
// The WAV file grows in its output's temporary file, its header settled at every settle, so a
// process killed outright leaves a file that reads, short of at most the last second; the
// end puts it in its place. Memory: the buffer holds the call's `seconds`, but the pages
// whose audio is both in the file and analysed are given back as the call goes on, so a call
// keeps about RESIDENT_BYTES of it (all of it when its WAV file cannot grow in place: standard
// output, or after a failed write, so that the audio can still be saved elsewhere).
class live_call : public i_call_audio {
public:
    static constexpr std::uint32_t BYTES_PER_SECOND = 1000 * VOXSIFT_BYTES_PER_MS;
    // What the call keeps of its audio in memory behind what it has taken, at least.
    static constexpr std::uint32_t RESIDENT_BYTES = 1 << 14;

    live_call() = default;
    ~live_call() override;

    live_call(const live_call&) = delete;
    live_call& operator=(const live_call&) = delete;

    // Takes room for `seconds` of audio and makes the call's stream at `local` on the
    // service, taking PCMU and PCMA only; its packets signal `wakeup` as call `index`. False
    // with a sentence in why ("could not bind a UDP socket to ADDR:PORT: address in use").
    bool open(socket_io_service& service, const socket_address& local, std::uint32_t seconds, call_wakeup& wakeup,
              std::size_t index, std::string& why);
    // Refreshes the call in its stream's packet callback, on the io service's thread; before start.
    void serve_on_receiving_thread() { on_receiving_thread = true; }
    // Keeps the audio in the WAV file `name` ("-": standard output, written at the end),
    // made now so that a name it cannot write is refused before listening. False with why.
    bool keep_audio(const std::string& name, std::string& why);
    // Analyses the frames as they come into `sink`, planned now. `steps`, when given, is the
    // feature steps' stage at or behind `sink`: the rows it holds back (the deltas' last
    // ones) go on when the call ends.
    void analyse(unsigned int features, unsigned int frame_ms, i_frame_sink& sink, transform_stage* steps = nullptr);
    // Starts collecting; false with why.
    bool start(std::string& why);

    // Takes what was collected since the last time: to the WAV file and to the frames, the
    // WAV file's header settled when asked. A full buffer ends the call.
    void refresh(bool settle);
    // Ends the call (unless it has ended): stops collecting and takes the rest.
    void end(const char* why);
    // The WAV file complete and in its place (nothing to do without one). False with a
    // sentence in why; the audio then went elsewhere if it could, which why says, naming it
    // as `what` ("the audio", "the recording").
    bool save_audio(std::string& why, const std::string& what = "the audio");
    // Leaves no WAV file behind: the output stays as it was.
    void abandon_audio() { wav_out.abandon(); }

    bool ended() const { return over.load(); }
    // Why it ended: "time is up", "the buffer is full", "interrupted" or end's why.
    const char* reason() const { return why_ended; }
    // Bytes collected so far (all of them once ended).
    std::uint32_t bytes() const { return taken.load(); }
    std::uint32_t capacity() const { return buffer.size(); }
    // Frames put to the sink, and why the features ended early ("" while they go on).
    std::uint64_t frames() const { return pipeline ? pipeline->frames_done() : 0; }
    const std::string& features_failure() const { return features_why; }
    // Where the audio is while the call goes on ("" when it is kept in memory alone).
    std::string audio_path() const { return growing ? wav_out.temporary_path() : ""; }
    const rtp_media_stream& counters() const { return *stream.get(); }
    socket_address local_address() const;
    // Bytes of the buffer in memory now (what was not given back).
    std::uint64_t resident_bytes() const { return buffer.resident(); }

    // i_call_audio, for the frames: the buffer's bytes taken so far. The call is served by
    // its set, which waits for it: wait_for does not wait.
    const unsigned char* audio() const override { return buffer.data(); }
    std::uint64_t wait_for(std::uint64_t, bool& ended) override { return collected(ended); }
    std::uint64_t collected(bool& ended) override;

private:
    static void on_packet(void* context);
    // The collected count at which the serving thread is next wanted: the end of the next
    // frame, or the buffer's end.
    void set_wake_point();
    void end_here(const char* why);  // with `serving` held
    void keep(bool settle);
    void pump();
    void give_back();

    call_buffer buffer;
    call_stream stream;
    call_wakeup* wakeup = nullptr;
    std::size_t index = 0;
    std::atomic<std::uint32_t> wake_at{0};  // read on the io service's thread
    bool on_receiving_thread = false;
    // Held by whichever thread refreshes or ends the call: the io service's (in the callback)
    // or the serving one.
    std::mutex serving;
    bool collecting = false;
    bool stopped = false;  // collecting has ended: the frames know all there is
    std::atomic<bool> over{false};  // and everything of the end is done
    std::atomic<std::uint32_t> taken{0};
    const char* why_ended = "time is up";

    bool keeping = false;  // a WAV file is wanted
    bool growing = false;  // it grows in place as the audio comes
    output_file wav_out;
    growing_wav wav;
    std::uint32_t kept = 0;     // bytes of audio written to the WAV file
    std::uint32_t settled = 0;  // of those, the bytes its header counts
    std::string wav_why;     // its first failure

    std::unique_ptr<frame_pipeline> pipeline;
    std::unique_ptr<call_frame_source> source;
    i_frame_sink* sink = nullptr;
    transform_stage* steps = nullptr;
    bool features_over = false;
    std::string features_why;
};
