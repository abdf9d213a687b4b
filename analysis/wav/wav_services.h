#pragma once

class wav_format;

// The WAV file services behind the C exports: files in the analysis format only
// (8000 Hz, one channel, 16-bit linear PCM), read and written through the server's WAV
// library over a file_stream. Arguments arrive checked; each failure is reported once
// through the library's log and turned into the result.
class wav_services {
public:
    // VOXSIFT_WAV_OK or the VOXSIFT_WAV_* code of the first mismatch (voxsift.h).
    static int check(const char* filename);
    // check's code for a header it could read, in check's order: no samples, then bits,
    // channels, format tag and rate. For a host that reads headers itself.
    static int verdict(bool holds_samples, const wav_format& format);

    // The data chunk in a new[] buffer the caller releases with delete[], null on failure;
    // *size holds the data length as soon as it is known.
    static void* load(const char* filename, unsigned int* size);

    // 1 once buflen bytes are written as a complete file, else 0.
    static int save(const void* buf, unsigned int buflen, const char* filename);
};
