#pragma once

#include <string>

class rtp_media_stream;
class socket_address;
class socket_io_service;

// A collecting stream of a call: made by create_voxsift_stream at the local address
// the user asked for, and released through the engine at the end.
class call_stream {
public:
    call_stream() = default;
    ~call_stream();

    call_stream(const call_stream&) = delete;
    call_stream& operator=(const call_stream&) = delete;

    // False with a sentence in why when the stream cannot be made or bound there.
    bool open(const char* name, socket_io_service* service, const socket_address& local, std::string& why);
    rtp_media_stream* get() const { return stream; }

private:
    // ": address in use" and the like for the bind that just failed on this thread; else empty.
    static std::string bind_reason();

    rtp_media_stream* stream = nullptr;
};
