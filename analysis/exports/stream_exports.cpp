/*
 * Puts argument checks, logging and an exception barrier between a C host and the methods of
 * vs_rtp_media_stream. create_voxsift_stream hands out a base-class pointer, and the other calls
 * cast it back before they use it. Starting and adding a buffer share one routine, which takes the
 * stream method to call as a member pointer. Inside run_export each body tests its arguments
 * first, since both tracing and the stream call go through the pointer, and whatever still throws
 * becomes that export's failure value.
 */
#include <cstdint>
#include <new>

#include "analysis/exports/export_guard.h"
#include "analysis/exports/voxsift.h"
#include "analysis/stream/vs_rtp_media_stream.h"
#include "common/log/global_log.h"
#include "server/net/ip_address.h"
#include "server/net/socket_address.h"

namespace {

// The host passes back what create_voxsift_stream returned; its type is not checked.
vs_rtp_media_stream* as_voxsift(rtp_media_stream* stream) { return static_cast<vs_rtp_media_stream*>(stream); }

// The stream must not be null, because its name is read whenever a log is present. A log that
// throws is not caught here, so each caller decides what that means for its own result.
void trace(const char* operation, rtp_media_stream* stream)
{
    if (i_log* log = general_log())
        log->write("voxsift_engine.%s -- ptr = 0x%p, name = '%s'", operation, static_cast<void*>(stream),
                   stream->get_name());
}

// start_collect and add_collect differ only in their names and the stream operation.
int hand_over(rtp_media_stream* stream, unsigned char* buffer, unsigned int size, const char* operation,
              bool (vs_rtp_media_stream::*collect)(unsigned char*, std::uint32_t))
{
    return run_export(0, [&] {
        if (stream == nullptr) {
            if (i_log* log = general_log()) log->error("voxsift_engine.%s -- invalid stream", operation);
            return 0;
        }
        if (buffer == nullptr || size == 0) {
            if (i_log* log = general_log()) log->error("voxsift_engine.%s -- invalid buffer", operation);
            return 0;
        }
        // An exception and a false result both fall through to the error line below, so the host
        // gets the same 0 for either.
        try {
            trace(operation, stream);
            // The outer parentheses are needed: a call binds tighter than ->*, so without them the
            // member pointer itself would be called.
            if ((as_voxsift(stream)->*collect)(buffer, size)) return 1;
        } catch (...) {
        }
        // The only failure left: no memory for the buffer's record.
        if (i_log* log = general_log()) log->error("voxsift_engine.%s -- out of memory", operation);
        return 0;
    });
}

}  // namespace

extern "C" VOXSIFT_API rtp_media_stream* VOXSIFT_CALL create_voxsift_stream(const char* name,
                                                                           socket_io_service* io_service)
{
    // The result type is spelled out because a bare nullptr would make Result std::nullptr_t, and
    // because the returns below have different pointer types.
    return run_export<rtp_media_stream*>(nullptr, [&]() -> rtp_media_stream* {
        if (name == nullptr || name[0] == '\0') {
            report_error("voxsift_engine.create_voxsift_stream -- invalid name");
            return nullptr;
        }
        if (io_service == nullptr) {
            report_error("voxsift_engine.create_voxsift_stream -- invalid io service");
            return nullptr;
        }
        // Declared outside the try so that the handler can reach it. If new throws, it is still
        // null and the delete does nothing; if create throws, it holds the object to be freed.
        vs_rtp_media_stream* stream = nullptr;
        try {
            // The stream keeps the log installed now as its own, for its whole life.
            stream = new vs_rtp_media_stream(name, g_global_log);
            if (!stream->create(io_service)) {
                report_error("voxsift_engine.create_voxsift_stream -- voxsift_media_stream.create() failed");
                stream->destroy();
                delete stream;
                return nullptr;
            }
        } catch (...) {
            report_error("voxsift_engine.create_voxsift_stream -- out of memory");
            delete stream;
            return nullptr;
        }
        // Kept apart from the try above, whose handler deletes the stream. Without a handler of
        // its own, a throwing log would make run_export return null and the host would lose its
        // only pointer to a live stream.
        try {
            trace("create_voxsift_stream", stream);
        } catch (...) {
            // The stream is the host's from here on, whatever the log does.
        }
        return stream;
    });
}

extern "C" VOXSIFT_API int VOXSIFT_CALL voxsift_stream_start_collect(rtp_media_stream* stream, unsigned char* buffer,
                                                                     unsigned int size)
{
    return hand_over(stream, buffer, size, "voxsift_stream_start_collect", &vs_rtp_media_stream::start_collect);
}

extern "C" VOXSIFT_API int VOXSIFT_CALL voxsift_stream_add_collect(rtp_media_stream* stream, unsigned char* buffer,
                                                                   unsigned int size)
{
    return hand_over(stream, buffer, size, "voxsift_stream_add_collect", &vs_rtp_media_stream::add_collect);
}

extern "C" VOXSIFT_API int VOXSIFT_CALL voxsift_stream_stop_collect(rtp_media_stream* stream, unsigned int index)
{
    // Only a log that throws can fail it; the stop itself cannot.
    return run_export(0, [&] {
        if (stream == nullptr) {
            report_error("voxsift_engine.voxsift_stream_stop_collect -- invalid stream");
            return 0;
        }
        // Traced before the stop, so a result of 1 means that stop_collect has run and returned.
        trace("voxsift_stream_stop_collect", stream);
        as_voxsift(stream)->stop_collect(index);
        return 1;
    });
}

extern "C" VOXSIFT_API unsigned int VOXSIFT_CALL voxsift_stream_get_collected(rtp_media_stream* stream,
                                                                              unsigned int index)
{
    // The failure value is 0u to make the result unsigned. A failed call therefore looks the same
    // as a buffer with nothing in it yet.
    return run_export(0u, [&]() -> unsigned int {
        if (stream == nullptr) {
            report_error("voxsift_engine.voxsift_stream_get_collected -- invalid stream");
            return 0;
        }
        trace("voxsift_stream_get_collected", stream);
        return as_voxsift(stream)->get_collected(index);
    });
}

extern "C" VOXSIFT_API int VOXSIFT_CALL voxsift_stream_ping_remote(rtp_media_stream* stream, const char* ipaddress,
                                                                   unsigned short port, unsigned int count,
                                                                   unsigned int sleep)
{
    return run_export(0, [&] {
        // Only the first argument that fails is reported. sleep is not among the tests, so 0 is
        // passed on to ping_remote.
        const char* invalid = nullptr;
        if (stream == nullptr)
            invalid = "voxsift_engine.voxsift_stream_ping_remote -- invalid stream";
        else if (ipaddress == nullptr)
            invalid = "voxsift_engine.voxsift_stream_ping_remote -- invalid ipaddress";
        else if (port == 0)
            invalid = "voxsift_engine.voxsift_stream_ping_remote -- invalid port";
        else if (count == 0)
            invalid = "voxsift_engine.voxsift_stream_ping_remote -- invalid count";
        if (invalid != nullptr) {
            report_error(invalid);
            return 0;
        }
        // Not validated here: an unusable text gives an address every send to fails.
        const ip_address address(ipaddress);
        // remote is built from a pointer to address, which is declared first and so outlives it,
        // through the whole blocking call.
        const socket_address remote(&address, port);
        return as_voxsift(stream)->ping_remote(remote, count, sleep) ? 1 : 0;
    });
}
