/* The plain C interface of varnel.voxsift.native. No function lets an exception out;
   every one reports failure through its result. */
#pragma once

#include "analysis/voxsift_api.h"

#ifdef __cplusplus
class rtp_media_stream;
class socket_io_service;
extern "C" {
#else
typedef struct rtp_media_stream rtp_media_stream;
typedef struct socket_io_service socket_io_service;
#endif

/* Feature analysis of 8000 Hz mono signed 16-bit little-endian PCM. */
VOXSIFT_API int VOXSIFT_CALL analyze_mem_to_mem(const unsigned char* in_buf, unsigned int in_buf_len,
                                                unsigned int feature_count, unsigned int framesize,
                                                double* out_buf, unsigned int* out_size);

/* WAV files in the analysis format. */
VOXSIFT_API int VOXSIFT_CALL check_wav_file(const char* filename);
VOXSIFT_API void* VOXSIFT_CALL load_wav_file_to_mem(const char* filename, unsigned int* size);
VOXSIFT_API int VOXSIFT_CALL save_memory_to_wav(const void* buf, unsigned int buflen, const char* filename);
VOXSIFT_API void VOXSIFT_CALL memory_free(void* pointer);

/* Collecting media streams. */
VOXSIFT_API rtp_media_stream* VOXSIFT_CALL create_voxsift_stream(const char* name, socket_io_service* io_service);
VOXSIFT_API int VOXSIFT_CALL voxsift_stream_start_collect(rtp_media_stream* stream, unsigned char* buffer,
                                                          unsigned int size);
VOXSIFT_API int VOXSIFT_CALL voxsift_stream_add_collect(rtp_media_stream* stream, unsigned char* buffer,
                                                        unsigned int size);
VOXSIFT_API int VOXSIFT_CALL voxsift_stream_stop_collect(rtp_media_stream* stream, unsigned int index);
VOXSIFT_API unsigned int VOXSIFT_CALL voxsift_stream_get_collected(rtp_media_stream* stream, unsigned int index);
VOXSIFT_API int VOXSIFT_CALL voxsift_stream_ping_remote(rtp_media_stream* stream, const char* ipaddress,
                                                        unsigned short port, unsigned int count,
                                                        unsigned int sleep);

#ifdef __cplusplus
}
#endif
