#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "analysis/exports/voxsift.h"
#include "server/engine/socket_io_service.h"
#include "server/net/socket_address.h"
#include "tools/voxsift/tool_stream.h"

// The audio of one RTP call as the tool's commands collect it: a buffer of so many seconds
// lent through the stream exports to a collecting stream made at the asked address, whose
// io service's thread receives until the command stops it.
class call_collector {
public:
    static constexpr std::uint32_t BYTES_PER_SECOND = 1000 * VOXSIFT_BYTES_PER_MS;

    // Reads ADDR:PORT and takes the memory of the buffer; false with a sentence in why.
    bool prepare(const std::string& address, std::uint32_t seconds, std::string& why);
    // Makes the stream, lends it the buffer and starts receiving, then says so on standard
    // error ("voxsift: listening on ADDR:PORT for S s", the port the system chose for 0).
    // From here on Ctrl-C only asks the command to finish.
    bool start(const char* name, std::string& why);

    // Bytes collected so far, while collecting.
    std::uint32_t collected();
    // Why collecting should end now that `bytes` are in after `elapsed` seconds: "the buffer
    // is full", "interrupted" (Ctrl-C), "time is up"; null to go on.
    const char* end_reason(std::uint32_t bytes, double elapsed) const;
    // Stops collecting, then receiving; the bytes collected in all.
    std::uint32_t stop();

    const unsigned char* audio() const { return buffer.get(); }
    std::uint32_t capacity() const { return size; }
    // The stream's counters: packets received, sequence numbers skipped, datagrams dropped.
    const rtp_media_stream& counters() const { return *stream.get(); }
    // One line for each reason datagrams were not recorded ("dropped 3 datagrams from another
    // address", "ignored 102 packets of payload type 9: ..."), none when all were.
    void report_dropped(std::FILE* report) const;

private:
    socket_address local;
    std::uint32_t seconds = 0;
    std::uint32_t size = 0;
    std::unique_ptr<unsigned char[]> buffer;
    bool collecting = false;
    // The stream goes before its service.
    socket_io_service service;
    tool_stream stream;
};
