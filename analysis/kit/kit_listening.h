#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "analysis/kit/feature_steps.h"
#include "analysis/kit/frame_queue.h"
#include "analysis/kit/live_calls.h"
#include "analysis/kit/transform_stage.h"

// A binding's listening: live calls at a port or a range of ports, served on a thread of
// its own, whose frames wait in a queue for the binding to take them; each call's audio
// optionally kept in a WAV file as it comes (one port: the file named; a range: PORT.wav
// in the folder named); the feature steps taken live, the normalisation the running one. Closing ends the calls, completes their files and frees the ports.
class kit_listening {
public:
    // Each frame through `steps` (the running normalisation) on its way to the queue.
    kit_listening(unsigned int features, unsigned int frame_ms, const feature_steps& steps = {})
        : features(features), frame_ms(frame_ms), steps(steps), queue(static_cast<unsigned int>(steps.width(features)))
    {
    }
    ~kit_listening();

    // False with a sentence in why; nothing is left listening then.
    bool open(const std::string& address, std::uint32_t seconds, const std::string& wav, std::string& why);
    // "ADDR:PORT" of the first call (the system's port for 0), and how many calls.
    std::string address() const;
    std::size_t calls() const { return listening.size(); }
    frame_queue& frames() { return queue; }
    const frame_queue& frames() const { return queue; }
    // Ends the calls (if they have not ended) and saves their audio; false with the first
    // sentence that failed. Once.
    bool close(std::string& why);

private:
    void serve();

    const unsigned int features;
    const unsigned int frame_ms;
    const feature_steps steps;
    frame_queue queue;
    std::vector<std::unique_ptr<frame_queue::port_sink>> sinks;
    std::vector<std::unique_ptr<transform_stage>> stages;  // each in front of its sink
    live_calls listening;  // goes before the sinks its calls put to
    std::atomic<bool> stop{false};
    std::thread server;
    bool closed = false;
};
