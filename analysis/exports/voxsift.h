/* varnel.voxsift.native: log mel features of telephone audio, WAV files in the analysis
   format, and collecting media streams, as plain C functions.

   The analysis format is 8000 samples per second, one channel, signed 16-bit little-endian
   linear PCM without a header: 16 bytes per millisecond. It is what analyze_mem_to_mem
   takes, what load_wav_file_to_mem returns and what a collecting stream writes.

   Every function may be called from any thread; none keeps state between calls apart
   from the streams it creates. No function lets an exception out: each reports failure
   through its result, and, when the host has installed a log and set the flags of the
   common library (g_global_log, g_log_flags), with one message in that log.

   Results are not uniform: analyze_mem_to_mem, save_memory_to_wav and the stream calls
   return 1 on success and 0 on failure; check_wav_file returns 0 for an acceptable file
   and a VOXSIFT_WAV_* code otherwise. */
#pragma once

#include "analysis/voxsift_api.h"

/* The version a host compiled against: VOXSIFT_VERSION_NUMBER is major x 1000000 +
   minor x 1000 + patch. The build refuses to configure when they differ from the
   project's version. */
#define VOXSIFT_VERSION "0.9.0"
#define VOXSIFT_VERSION_NUMBER 9000

/* The helpers below are static functions, inline where the language has inline: C89 has
   neither inline nor long long, nor has C++98 long long; GCC and Clang take both there as
   extensions. voxsift_uint64 is unsigned long long. */
#if (defined(__cplusplus) && __cplusplus >= 201103L) || (defined(__STDC_VERSION__) && __STDC_VERSION__ >= 199901L)
#  define VOXSIFT_HELPER static inline
typedef unsigned long long voxsift_uint64;
#elif defined(__GNUC__)
#  define VOXSIFT_HELPER static __inline__
#  pragma GCC diagnostic push
#  pragma GCC diagnostic ignored "-Wlong-long"
__extension__ typedef unsigned long long voxsift_uint64;
#  pragma GCC diagnostic pop
#elif defined(__cplusplus)
#  define VOXSIFT_HELPER static inline
typedef unsigned long long voxsift_uint64;
#else
#  define VOXSIFT_HELPER static
typedef unsigned long long voxsift_uint64;
#endif

#ifdef __cplusplus
class rtp_media_stream;
class socket_io_service;
extern "C" {
#else
typedef struct rtp_media_stream rtp_media_stream;
typedef struct socket_io_service socket_io_service;
#endif

/* ---- The analysis format and the frame rule ------------------------------------------ */

#define VOXSIFT_SAMPLE_RATE 8000u     /* samples per second */
#define VOXSIFT_BYTES_PER_SAMPLE 2u   /* signed 16-bit little-endian */
#define VOXSIFT_BYTES_PER_MS 16u      /* 8 samples of 2 bytes */
/* The longest frame the analysis takes, in milliseconds: from 2^26 ms on, a frame's 32-bit
   byte counts no longer hold. */
#define VOXSIFT_MAX_FRAME_MS 67108863u

/* Bytes of one frame of frame_ms milliseconds: B = 16 x frame_ms. */
VOXSIFT_HELPER unsigned int voxsift_frame_bytes(unsigned int frame_ms)
{
    return frame_ms * VOXSIFT_BYTES_PER_MS;
}

/* Frames that analyze_mem_to_mem takes from in_buf_len bytes: F = (in_buf_len - 1) / B.
   A frame is analysed only when at least one byte of the input follows it, so k whole
   frames give k - 1. 0 when the input holds no frame (in_buf_len <= B), which the analysis
   refuses, or when frame_ms is 0 or above VOXSIFT_MAX_FRAME_MS. */
VOXSIFT_HELPER unsigned int voxsift_frame_count(unsigned int in_buf_len, unsigned int frame_ms)
{
    unsigned int frame_bytes;
    if (frame_ms == 0 || frame_ms > VOXSIFT_MAX_FRAME_MS) return 0;
    frame_bytes = voxsift_frame_bytes(frame_ms);
    return in_buf_len > frame_bytes ? (in_buf_len - 1) / frame_bytes : 0;
}

/* The most doubles one analysis writes: an output above 4 GiB - 1 bytes is refused. */
#define VOXSIFT_MAX_OUTPUT_COUNT 536870911u

/* Doubles that analyze_mem_to_mem writes for in_buf_len bytes: F x feature_count, the room
   out_buf must have. Above VOXSIFT_MAX_OUTPUT_COUNT the analysis is refused. */
VOXSIFT_HELPER voxsift_uint64 voxsift_output_count(unsigned int in_buf_len, unsigned int feature_count,
                                                   unsigned int frame_ms)
{
    return (voxsift_uint64)voxsift_frame_count(in_buf_len, frame_ms) * feature_count;
}

/* ---- Feature analysis ----------------------------------------------------------------- */

/* Cuts in_buf (in_buf_len bytes in the analysis format) into consecutive frames of
   framesize milliseconds and writes, for each frame, feature_count log mel filter-bank
   energies: the natural logarithm of the energy in each of feature_count triangular
   filters spaced evenly on the mel scale from 0 Hz to 4000 Hz, lowest first (a filter
   that catches no energy gives 0). Value j of frame i is out_buf[i x feature_count + j].

   out_buf must have room for voxsift_output_count(in_buf_len, feature_count, framesize)
   doubles: there is no capacity argument and exactly that many are written. On success
   *out_size receives that count and the result is 1. The result is 0, and neither out_buf
   nor *out_size is written, when an argument is null or 0, when the input holds no frame
   (in_buf_len <= voxsift_frame_bytes(framesize)), or when memory for the analysis cannot
   be had. All buffers stay the caller's. Calls on different threads are independent. */
VOXSIFT_API int VOXSIFT_CALL analyze_mem_to_mem(const unsigned char* in_buf, unsigned int in_buf_len,
                                                unsigned int feature_count, unsigned int framesize,
                                                double* out_buf, unsigned int* out_size);

/* ---- WAV files in the analysis format -------------------------------------------------- */

/* Results of check_wav_file, tested in this order after the file was read. */
#define VOXSIFT_WAV_OK 0             /* the file is acceptable */
#define VOXSIFT_WAV_UNREADABLE 1     /* null name, not opened, no readable RIFF WAVE header, or no samples */
#define VOXSIFT_WAV_BAD_BITS 2       /* bits per sample other than 16 */
#define VOXSIFT_WAV_BAD_CHANNELS 3   /* more than one channel */
#define VOXSIFT_WAV_BAD_FORMAT 4     /* format tag other than 1 (linear PCM) */
#define VOXSIFT_WAV_BAD_RATE 5       /* sample rate other than 8000 Hz */

/* Tells whether filename holds audio the analysis can take: VOXSIFT_WAV_OK (0) or one of
   the codes above. It reads only the header; a file whose data chunk declares more bytes
   than it holds passes here and fails in load_wav_file_to_mem. */
VOXSIFT_API int VOXSIFT_CALL check_wav_file(const char* filename);

/* Reads the samples of an acceptable WAV file into a buffer the library allocates, ready
   for analyze_mem_to_mem. Returns the buffer, which the caller owns and must give back
   through memory_free, or null when the file cannot be opened, is not acceptable, holds
   no samples, is shorter than its header says, or memory runs out. *size receives the
   data length in bytes as soon as it is known (also when the read then fails): judge
   success by the returned pointer. */
VOXSIFT_API void* VOXSIFT_CALL load_wav_file_to_mem(const char* filename, unsigned int* size);

/* Writes buflen bytes of buf unchanged as the samples of a WAV file in the analysis
   format, creating filename or truncating it. Returns 1 once the file is complete, 0 when
   an argument is null or 0 or the file cannot be created or written (a failed write may
   leave a partial file). buf stays the caller's. */
VOXSIFT_API int VOXSIFT_CALL save_memory_to_wav(const void* buf, unsigned int buflen, const char* filename);

/* Releases a buffer returned by load_wav_file_to_mem; nothing else may be passed. Null
   is reported and ignored. */
VOXSIFT_API void VOXSIFT_CALL memory_free(void* pointer);

/* ---- Collecting media streams ----------------------------------------------------------
   A collecting stream is an RTP media stream of the server's media engine that decodes
   the audio it sends and copies it, in the analysis format, into buffers the host lends
   it. The host owns the stream from its creation on and releases it through the media
   engine; it owns every buffer and may release one once it has stopped it. The host may
   call these functions from any thread while the engine sends on its own. */

/* Creates a collecting stream named name on the engine's io_service; it logs to the log
   installed at this moment. Null when name is null or empty, io_service is null, or the
   engine cannot create the stream. */
VOXSIFT_API rtp_media_stream* VOXSIFT_CALL create_voxsift_stream(const char* name, socket_io_service* io_service);

/* Lends buffer (size bytes) to the stream, which fills it from its start with the audio
   of every packet it sends from now on; a lost packet is concealed by repeating the last
   chunk, so the audio keeps its length. start_collect also restarts the tracking of
   sequence numbers; add_collect adds a further buffer without disturbing it (on a stream
   with no buffer it is start_collect). A buffer's index is the number of buffers the
   stream held before the call, from 0. Return 1, or 0 when stream or buffer is null or
   size is 0. */
VOXSIFT_API int VOXSIFT_CALL voxsift_stream_start_collect(rtp_media_stream* stream, unsigned char* buffer,
                                                          unsigned int size);
VOXSIFT_API int VOXSIFT_CALL voxsift_stream_add_collect(rtp_media_stream* stream, unsigned char* buffer,
                                                        unsigned int size);

/* Stops buffer index: once this returns, nothing more is written into it. Returns 1,
   also for an index that names no buffer, or 0 for a null stream. */
VOXSIFT_API int VOXSIFT_CALL voxsift_stream_stop_collect(rtp_media_stream* stream, unsigned int index);

/* Bytes written so far into buffer index; 0 for an index that names no buffer or a null
   stream. The read that finds every buffer stopped also forgets them all: indexes start
   again from 0, so read each buffer's count before stopping the last one or right after
   stopping it. */
VOXSIFT_API unsigned int VOXSIFT_CALL voxsift_stream_get_collected(rtp_media_stream* stream, unsigned int index);

/* Sends count identical RTP packets of 20 ms of encoded silence (sequence number,
   timestamp and SSRC 1) to ipaddress:port from the stream's own socket, with its
   outgoing payload type and codec, sleep milliseconds apart; they are not collected. The
   call blocks for about (count - 1) x sleep ms. Returns 1 when the packets were sent
   (a short send is logged and does not stop the burst), 0 when an argument is null or 0
   or the stream has no outgoing format or codec yet. */
VOXSIFT_API int VOXSIFT_CALL voxsift_stream_ping_remote(rtp_media_stream* stream, const char* ipaddress,
                                                        unsigned short port, unsigned int count,
                                                        unsigned int sleep);

#ifdef __cplusplus
}
#endif
