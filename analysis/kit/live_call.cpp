#include "analysis/kit/live_call.h"

#include <algorithm>

#include "analysis/kit/call_wakeup.h"
#include "analysis/kit/transform_stage.h"
#include "analysis/kit/wav_writer.h"
#include "server/engine/rtp_media_stream.h"
#include "server/net/socket_address.h"

live_call::~live_call()
{
    // The callback goes first: it must not outlive the wakeup it signals.
    if (stream.get() != nullptr) stream.get()->set_packet_callback(nullptr, nullptr);
}

bool live_call::open(socket_io_service& service, const socket_address& local, std::uint32_t seconds,
                     call_wakeup& waker, std::size_t number, std::string& why)
{
    if (!buffer.reserve(seconds * BYTES_PER_SECOND)) {
        why = "no memory for " + std::to_string(seconds) + " seconds of audio";
        return false;
    }
    // The libraries' own messages (a lossy network's sequence warnings among them) only
    // with the host's log: the host says itself what went wrong.
    if (!stream.open("listen", &service, local, why)) return false;
    // What is recorded; a packet of any other type never takes the call.
    const std::uint8_t recorded_types[] = {0, 8};
    stream.get()->set_accepted_payload_types(recorded_types, 2);
    wakeup = &waker;
    index = number;
    wake_at.store(buffer.size());
    stream.get()->set_packet_callback(on_packet, this);
    return true;
}

void live_call::on_packet(void* context)
{
    auto* call = static_cast<live_call*>(context);
    // Read while the buffer still collects, on the thread that collects: the count is that of
    // this packet's audio.
    if (voxsift_stream_get_collected(call->stream.get(), 0) < call->wake_at.load()) return;
    if (!call->on_receiving_thread) {
        call->wakeup->signal(call->index);
        return;
    }
    call->refresh(false);
    // A full buffer ended it here: the serving thread learns of it at once.
    if (call->over) call->wakeup->signal(call->index);
}

void live_call::set_wake_point()
{
    std::uint64_t at = buffer.size();
    if (pipeline && !features_over) at = std::min<std::uint64_t>(at, source->bytes_given() + source->frame_bytes());
    wake_at.store(static_cast<std::uint32_t>(at));
}

bool live_call::keep_audio(const std::string& name, std::string& why)
{
    if (!open_wav_output(wav_out, name, why)) return false;
    keeping = true;
    growing = wav_out.can_rewrite();
    if (growing && !wav.start(wav_out, why)) {
        wav_out.abandon();
        return false;
    }
    return true;
}

void live_call::analyse(unsigned int features, unsigned int frame_ms, i_frame_sink& frames_sink,
                        transform_stage* frames_steps)
{
    steps = frames_steps;
    pipeline.reset(new frame_pipeline(features, frame_ms));
    // Planned now, so the first frame's line does not wait for FFTW to measure.
    pipeline->prepare();
    source.reset(new call_frame_source(*this, frame_ms));
    sink = &frames_sink;
    set_wake_point();
}

bool live_call::start(std::string& why)
{
    if (voxsift_stream_start_collect(stream.get(), buffer.data(), buffer.size()) != 1) {
        why = "could not start collecting";
        return false;
    }
    collecting = true;
    return true;
}

socket_address live_call::local_address() const { return stream.get()->get_local_address(); }

std::uint64_t live_call::collected(bool& ended)
{
    ended = stopped;
    return taken.load();
}

void live_call::refresh(bool settle)
{
    std::lock_guard<std::mutex> guard(serving);
    if (collecting) {
        // Read while the buffer still collects: such a read does not clear the collector.
        taken = voxsift_stream_get_collected(stream.get(), 0);
        if (taken >= buffer.size()) {
            // On the serving thread the callback, which reads the count too, goes first; it
            // takes no lock of the call's there.
            if (!on_receiving_thread) stream.get()->set_packet_callback(nullptr, nullptr);
            end_here("the buffer is full");
            return;
        }
    }
    keep(settle);
    pump();
    set_wake_point();
    give_back();
}

void live_call::end(const char* why)
{
    if (over) return;
    // The callback goes first, waited out before the lock is taken (one that refreshes takes
    // it): it reads the count too, and the read that finds the buffer stopped forgets it.
    stream.get()->set_packet_callback(nullptr, nullptr);
    std::lock_guard<std::mutex> guard(serving);
    end_here(why);
}

void live_call::end_here(const char* why)
{
    if (stopped) return;
    why_ended = why;
    if (collecting) {
        collecting = false;
        // Here either the callback is gone (end) or this is the callback itself, on the one
        // thread that calls it (a full buffer): no other read of the count comes between.
        voxsift_stream_stop_collect(stream.get(), 0);
        // The read that finds the buffer stopped also forgets it: read once, right after.
        taken = voxsift_stream_get_collected(stream.get(), 0);
    }
    stopped = true;
    keep(true);
    pump();
    // Last: whoever sees the call ended finds all of it done.
    over = true;
}

void live_call::keep(bool settle)
{
    if (!growing || !wav_why.empty()) return;
    const std::uint32_t now = taken;
    if (now > kept && !wav.append(buffer.data() + kept, now - kept, wav_why)) return;
    kept = now;
    if (settle && wav.settle(wav_why)) settled = kept;
}

void live_call::pump()
{
    if (!pipeline || features_over) return;
    bool ended = false;
    if (!pipeline->pump(*source, *sink, ended, features_why)) {
        if (features_why.empty()) features_why = "the features could not be written";
        features_over = true;
        return;
    }
    features_over = ended;
    // The frames after the last ones held back will never come: they go on as they are.
    if (ended && steps != nullptr && !steps->finish(features_why)) {
        if (features_why.empty()) features_why = "the features could not be written";
    }
}

void live_call::give_back()
{
    // What the file holds for certain and the frames have taken is read no more; the
    // collector reads only its last chunk again, well within what stays. A WAV file written
    // at the end, or one that failed, needs all of it.
    if (keeping && (!growing || !wav_why.empty())) return;
    std::uint64_t done = keeping ? settled : taken.load();
    if (pipeline && !features_over) done = std::min<std::uint64_t>(done, source->bytes_given());
    if (done > RESIDENT_BYTES) buffer.give_back_below(static_cast<std::uint32_t>(done - RESIDENT_BYTES));
}

bool live_call::save_audio(std::string& why, const std::string& what)
{
    if (!keeping) return true;
    bool saved = false;
    if (growing && wav_why.empty()) {
        saved = wav.settle(why) && wav_out.commit(why);
    } else if (!growing) {
        saved = write_wav(wav_out, buffer.data(), taken, why) && wav_out.commit(why);
    } else {
        why = wav_why;
    }
    if (saved) return true;
    // Memory holds the whole call unless pages were given back, which happens only for
    // audio settled in the temporary file: that file then keeps it, if it is still there.
    if (buffer.resident() < buffer.size()) {
        const std::string kept_in = wav_out.temporary_path();
        if (kept_in.empty()) {
            why += "; " + what + " it held is lost";
            return false;
        }
        why += "; " + what + " up to then is in '" + kept_in + "'";
        wav_out.leave_temporary();
        return false;
    }
    wav_out.abandon();
    const std::string elsewhere = save_recording_elsewhere(buffer.data(), taken);
    if (elsewhere.empty()) {
        why += ", and no other file could be made for " + what;
    } else {
        why += "; " + what + " is saved as '" + elsewhere + "'";
    }
    return false;
}
