#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "analysis/kit/frame_queue.h"
#include "analysis/kit/live_calls.h"

// A binding's listening: live calls at a port or a range of ports, served on a thread of
// its own, whose frames wait in a queue for the binding to take them; each call's audio
// optionally kept in a WAV file as it comes (one port: the file named; a range: PORT.wav
// in the folder named). Closing ends the calls, completes their files and frees the ports.
class kit_listening {
public:
    kit_listening(unsigned int features, unsigned int frame_ms) : features(features), frame_ms(frame_ms), queue(features) {}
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
    frame_queue queue;
    live_calls listening;
    std::vector<std::unique_ptr<frame_queue::port_sink>> sinks;
    std::atomic<bool> stop{false};
    std::thread server;
    bool closed = false;
};
