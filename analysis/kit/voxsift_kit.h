/* varnel.voxsift.kit: what a host of the analysis library needs to know of it, from the
   library's own code, and the frame pipeline over bytes a host pushes, as plain C
   functions for bindings (the Python package loads it through ctypes). An internal library
   of this project: it may change with every release, unlike voxsift.h.

   No function lets an exception out; memory that runs out is a failure result. Text goes
   into the caller's buffer as a NUL-terminated string, cut to fit; the result is the
   text's whole length, so a caller whose buffer was too small can ask again. */
#pragma once

#include "analysis/kit/voxsift_kit_api.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- The frame rule ------------------------------------------------------------------
   A frame of frame_ms milliseconds is 16 x frame_ms bytes. The analysis takes a frame when
   at least one byte of its input follows it; a live source passes every whole frame. Both
   0 for a frame_ms of 0. */
VOXSIFT_KIT_API unsigned long long VOXSIFT_KIT_CALL voxsift_kit_frames_in(unsigned long long bytes, unsigned int frame_ms);
VOXSIFT_KIT_API unsigned long long VOXSIFT_KIT_CALL voxsift_kit_whole_frames(unsigned long long bytes,
                                                                            unsigned int frame_ms);
/* "SHOWN holds N bytes, too short for one MS ms frame (more than B bytes are needed)". */
VOXSIFT_KIT_API unsigned int VOXSIFT_KIT_CALL voxsift_kit_too_short(const char* shown, unsigned long long bytes,
                                                                   unsigned int frame_ms, char* text, unsigned int size);

/* ---- Option ranges -------------------------------------------------------------------
   The values an option takes, by name: "features", "plot-features", "frame-ms", "jobs",
   "seconds" (the tool's) and "analysis-features", "analysis-frame-ms" (what the analysis
   itself takes). 1 with *lowest and *highest set, 0 for a name it does not know. */
VOXSIFT_KIT_API int VOXSIFT_KIT_CALL voxsift_kit_option_range(const char* name, unsigned long long* lowest,
                                                             unsigned long long* highest);

/* ---- The filters ----------------------------------------------------------------------
   Filter k of an analysis spans left_hz to right_hz, peaking at centre_hz, and sums the
   bin_count frequency bins from first_bin on (bin i at i x bin_hz; 0 bins: its value is
   always 0). */
typedef struct voxsift_kit_filter {
    double left_hz, centre_hz, right_hz;
    unsigned long long first_bin, bin_count;
} voxsift_kit_filter;

/* Fills filters[0 .. features - 1] and the spectrum's *bins and *bin_hz (either may be
   null); 1, or 0 for a features or frame_ms of 0, a null filters, or no memory. */
VOXSIFT_KIT_API int VOXSIFT_KIT_CALL voxsift_kit_filter_layout(unsigned int features, unsigned int frame_ms,
                                                              voxsift_kit_filter* filters, unsigned long long* bins,
                                                              double* bin_hz);
/* The warning for filters narrower than the bins' spacing ("81 filters are more than ..."),
   or "" (result 0) when there is none. */
VOXSIFT_KIT_API unsigned int VOXSIFT_KIT_CALL voxsift_kit_filter_count_warning(unsigned int features,
                                                                              unsigned int frame_ms, char* text,
                                                                              unsigned int size);

/* ---- WAV files ------------------------------------------------------------------------ */

/* The status of a file whose header the analysis accepts but whose data chunk declares
   more than the file holds, beside check_wav_file's codes 0 to 5. */
#define VOXSIFT_KIT_WAV_DAMAGED 6

/* What a WAV file's header says, as the server's WAV library reads it, and the verdict. */
typedef struct voxsift_kit_wav_facts {
    unsigned int format_tag, channels, rate, bits;
    unsigned int declared;          /* the data chunk's length field, bytes */
    unsigned long long present;     /* bytes the file holds of it */
    unsigned long long offset;      /* where the first sample byte is */
    int code;                       /* check_wav_file's code, or VOXSIFT_KIT_WAV_DAMAGED */
} voxsift_kit_wav_facts;

/* 1 with every fact set when the header could be read; 0 when the file cannot be opened or
   holds no readable RIFF WAVE header (then only code is set, to 1), or an argument is null.
   Opening waits on a named pipe: pass regular files. */
VOXSIFT_KIT_API int VOXSIFT_KIT_CALL voxsift_kit_inspect_wav(const char* filename, voxsift_kit_wav_facts* facts);
/* Why such a file is refused or damaged, in a few words ("bits per sample other than 16",
   "declares 10.00 s of audio, holds 5.24 s"); "" for an acceptable file. */
VOXSIFT_KIT_API unsigned int VOXSIFT_KIT_CALL voxsift_kit_wav_reason(const voxsift_kit_wav_facts* facts, char* text,
                                                                    unsigned int size);
/* The warning of an analysis that takes what a damaged file holds, naming the file as
   shown: "'x.wav' declares 10.00 s of audio, holds 5.24 s; analysing the 5.24 s present". */
VOXSIFT_KIT_API unsigned int VOXSIFT_KIT_CALL voxsift_kit_wav_warning(const voxsift_kit_wav_facts* facts,
                                                                     const char* shown, char* text, unsigned int size);

/* ---- The FFTW plan cache -------------------------------------------------------------
   The plans the voxsift tool keeps between runs, so that every process analyses with the
   same plans and gives the same bits: $XDG_CACHE_HOME/voxsift/fftw-wisdom when that is an
   absolute path, else ~/.cache/voxsift/fftw-wisdom when the home folder exists (on
   Windows %LOCALAPPDATA%\voxsift\fftw-wisdom). */

/* The file's path, "" (result 0) when no cache folder is known. */
VOXSIFT_KIT_API unsigned int VOXSIFT_KIT_CALL voxsift_kit_plan_cache_path(char* path, unsigned int size);
/* Replaces the process's plans with the file's: 1 when it was taken, 0 when there is no
   such regular file or it is damaged (then the process has no plans of its own left either).
   Safe beside the kit's own analyses, which it waits for while they plan. */
VOXSIFT_KIT_API int VOXSIFT_KIT_CALL voxsift_kit_plan_cache_load(void);
/* Writes the process's plans to the file when they are not what it holds (a batch made new
   ones), through a temporary file and a rename, as the tool does after a run; 1 when the file
   holds them afterwards, 0 when there is no cache folder or the write failed. */
VOXSIFT_KIT_API int VOXSIFT_KIT_CALL voxsift_kit_plan_cache_save(void);

/* ---- Analysis through the kit ---------------------------------------------------------
   The same values as analyze_mem_to_mem for the same bytes, through the analyzer of the
   kit's own copy of the library. A process should plan its transforms in one copy only
   (FFTW's planner is shared, and each copy has its own planner lock): a binding that uses
   the kit analyses through the kit alone. */

/* Analyses in_buf (in_buf_len bytes) as analyze_mem_to_mem does: voxsift_kit_frames_in
   frames of feature_count values each into out_buf, their count in *frames. 1, or 0 when
   an argument is null or 0, the input holds no frame, or memory runs out. */
VOXSIFT_KIT_API int VOXSIFT_KIT_CALL voxsift_kit_analyze(const unsigned char* in_buf, unsigned long long in_buf_len,
                                                        unsigned int feature_count, unsigned int frame_ms,
                                                        double* out_buf, unsigned long long* frames);

/* ---- Past the log mel values, and analyses as voxsift analyze runs them ---------------
   The options of voxsift analyze: the cepstra (mfcc, lifter), the deltas, the whole-input
   normalisation (cmvn), and what is read and written. */
typedef struct voxsift_kit_options {
    unsigned int features;  /* mel filters */
    unsigned int frame_ms;
    unsigned int mfcc;      /* cepstra per frame, at most features; 0: the log mel values */
    double lifter;          /* the cepstral lifter; 0: none */
    unsigned int deltas;    /* 0, 1 or 2 */
    int cmvn;               /* 1: each column normalised over the whole input */
    int convert;            /* 1: any audio libsndfile reads, mixed to mono and resampled */
    int raw;                /* 1: headerless samples in the analysis format */
    int npy;                /* 1: a .npy output, 0: CSV */
    int header;             /* 1: a CSV output's first line names the columns */
    unsigned int jobs;      /* threads for the one input; 0: one per 1024 frames, at most one per processor */
} voxsift_kit_options;

/* "" (result 0) when the steps go together, else one sentence naming the option that does
   not, as the Python package names it (mfcc=30) with keywords 1, else as the tool does
   (--mfcc 30). */
VOXSIFT_KIT_API unsigned int VOXSIFT_KIT_CALL voxsift_kit_options_problem(const voxsift_kit_options* options,
                                                                         int keywords, char* text, unsigned int size);
/* Values per frame after the steps; 0 for a null options. */
VOXSIFT_KIT_API unsigned long long VOXSIFT_KIT_CALL voxsift_kit_options_width(const voxsift_kit_options* options);
/* The first line of a CSV output with a header (its line feed too): the names of the columns. */
VOXSIFT_KIT_API unsigned int VOXSIFT_KIT_CALL voxsift_kit_csv_header(const voxsift_kit_options* options, char* text,
                                                                    unsigned int size);

/* Analyses in_buf as voxsift_kit_analyze does, then takes the steps of the options (of them
   only features, frame_ms, mfcc, lifter, deltas and cmvn count): *frames rows of
   voxsift_kit_options_width values each into out_buf, the values voxsift analyze writes for
   the same samples. 1, or 0 as voxsift_kit_analyze, or for options whose problem is not "". */
VOXSIFT_KIT_API int VOXSIFT_KIT_CALL voxsift_kit_analyze_steps(const unsigned char* in_buf,
                                                              unsigned long long in_buf_len,
                                                              const voxsift_kit_options* options, double* out_buf,
                                                              unsigned long long* frames);

/* Analyses the file `input` into the file `output` ("-": standard output) as voxsift analyze
   INPUT -o OUTPUT writes it, byte for byte (the same code, through the kit's analyzer: with the
   tool's plans, the tool's bits): written to a temporary file beside it and renamed into place,
   nothing of it left on a failure. 1 when written, with *seconds of audio read; 0 with the
   tool's sentence in why (less its "voxsift: "). A damaged input is analysed as far as it goes,
   with the tool's warning in warning (else ""). Several calls may run at once. */
VOXSIFT_KIT_API int VOXSIFT_KIT_CALL voxsift_kit_analyze_to(const char* input, const char* output,
                                                           const voxsift_kit_options* options, double* seconds,
                                                           char* warning, unsigned int warning_size, char* why,
                                                           unsigned int why_size);

/* ---- Any audio, as voxsift analyze --convert reads it --------------------------------
   A file libsndfile reads, mixed to one channel (the mean of its channels), resampled to
   8000 Hz with libsoxr at its highest quality and rounded to 16-bit samples: the bytes the
   analysis takes. One thread at a time may use a reader. */
typedef struct voxsift_kit_audio voxsift_kit_audio;

/* Null with one sentence in why when the file cannot be opened or read as audio. */
VOXSIFT_KIT_API voxsift_kit_audio* VOXSIFT_KIT_CALL voxsift_kit_audio_open(const char* input, char* why,
                                                                          unsigned int size);
/* Up to most bytes of the analysis format into out; 0 at the end (or on a failure, which
   voxsift_kit_audio_finish tells). */
VOXSIFT_KIT_API unsigned long long VOXSIFT_KIT_CALL voxsift_kit_audio_read(voxsift_kit_audio* audio,
                                                                          unsigned char* out,
                                                                          unsigned long long most);
/* Once read gave 0: 1 when the input ended well, else 0 with the sentence in why; the
   warning of samples held within the 16-bit range in warning (else ""). */
VOXSIFT_KIT_API int VOXSIFT_KIT_CALL voxsift_kit_audio_finish(voxsift_kit_audio* audio, char* why,
                                                             unsigned int why_size, char* warning,
                                                             unsigned int warning_size);
/* Releases the reader; null is ignored. */
VOXSIFT_KIT_API void VOXSIFT_KIT_CALL voxsift_kit_audio_close(voxsift_kit_audio* audio);

/* ---- Batches into one folder --------------------------------------------------------- */

/* The processors this process may use (its CPU affinity, a cgroup's CPU quota), as the tool
   counts them for its default jobs. */
VOXSIFT_KIT_API unsigned int VOXSIFT_KIT_CALL voxsift_kit_usable_processors(void);

/* The output voxsift analyze A B ... -o FOLDER gives input: FOLDER/NAME.npy (npy 1) or .csv. */
VOXSIFT_KIT_API unsigned int VOXSIFT_KIT_CALL voxsift_kit_batch_output(const char* folder, const char* input, int npy,
                                                                      char* path, unsigned int size);
/* 1 when no two of the count inputs would write the same output, else 0 with the tool's
   sentence naming the first two in why. */
VOXSIFT_KIT_API int VOXSIFT_KIT_CALL voxsift_kit_batch_check(const char* const* inputs, unsigned long long count,
                                                            const char* folder, int npy, char* why,
                                                            unsigned int size);
/* The tool's progress line: "analysed 3 of 50 files, 12.0 s of audio, 120x real time". */
VOXSIFT_KIT_API unsigned int VOXSIFT_KIT_CALL voxsift_kit_batch_progress(unsigned long long finished,
                                                                        unsigned long long total,
                                                                        double audio_seconds, double elapsed_seconds,
                                                                        char* text, unsigned int size);
/* The tool's last sentence of a batch with failures: "2 of 50 files failed". */
VOXSIFT_KIT_API unsigned int VOXSIFT_KIT_CALL voxsift_kit_batch_failures(unsigned long long failed,
                                                                        unsigned long long total, char* text,
                                                                        unsigned int size);

/* ---- Frames of pushed bytes -----------------------------------------------------------
   A frame pipeline whose source is the bytes its owner pushes as they arrive and whose sink
   keeps the frames until they are taken: analyze_stream of the Python package. One thread
   at a time may use a pipeline; several pipelines may run at once. */
typedef struct voxsift_kit_frames voxsift_kit_frames;

/* whole_frames 0: a frame goes on once a byte follows it (as voxsift analyze --raw - takes a
   pipe); 1: every whole frame goes on (a live source). Plans the analysis; null when an
   argument is 0, frame_ms is above what the analysis takes, or memory runs out. */
VOXSIFT_KIT_API voxsift_kit_frames* VOXSIFT_KIT_CALL voxsift_kit_frames_open(unsigned int feature_count,
                                                                            unsigned int frame_ms, int whole_frames);
/* The same with the feature steps of options (of them only features, frame_ms, mfcc, lifter,
   deltas and cmvn count): frames of voxsift_kit_options_width values each, as voxsift analyze
   --raw - writes them for the same bytes. The deltas hold back the last 2 x deltas frames
   until their later frames come or voxsift_kit_frames_end; cmvn is the whole input's, as
   analyze's (every frame then waits for the end), or for whole_frames 1, a live source,
   listen's running one (voxsift_kit_listen_open_steps). Null as frames_open, or for options
   whose problem is not "". */
VOXSIFT_KIT_API voxsift_kit_frames* VOXSIFT_KIT_CALL voxsift_kit_frames_open_steps(const voxsift_kit_options* options,
                                                                                  int whole_frames);
/* Analyses the frames the pushed bytes complete; 1, or 0 when memory runs out or frames is null. */
VOXSIFT_KIT_API int VOXSIFT_KIT_CALL voxsift_kit_frames_push(voxsift_kit_frames* frames, const unsigned char* bytes,
                                                            unsigned long long count);
/* No more bytes come: analyses what the rule still takes. 1, or 0 as push. */
VOXSIFT_KIT_API int VOXSIFT_KIT_CALL voxsift_kit_frames_end(voxsift_kit_frames* frames);
/* Frames analysed and not taken yet. */
VOXSIFT_KIT_API unsigned long long VOXSIFT_KIT_CALL voxsift_kit_frames_ready(const voxsift_kit_frames* frames);
/* Moves up to most of the oldest frames (most x feature_count doubles, or x the options'
   width) to out; how many. */
VOXSIFT_KIT_API unsigned long long VOXSIFT_KIT_CALL voxsift_kit_frames_take(voxsift_kit_frames* frames, double* out,
                                                                          unsigned long long most);
/* Releases the pipeline; null is ignored. */
VOXSIFT_KIT_API void VOXSIFT_KIT_CALL voxsift_kit_frames_close(voxsift_kit_frames* frames);

/* ---- Live calls ------------------------------------------------------------------------
   A listening: RTP calls of PCMU or PCMA at ADDR:PORT ("127.0.0.1:5004", "[::]:5004", port 0
   for the system's choice) or at each port of ADDR:FIRST-LAST, collected through the
   analysis library's stream exports on one io service and analysed by the kit as each
   frame's audio arrives, every whole frame. The frames wait in a queue for the caller; one
   the caller does not take in time (beyond 65536 waiting) is counted, never waited for, so
   a caller that stalls costs the calls nothing. Each call ends after `seconds`, when its
   buffer is full or at close. One thread at a time may use a listening. */
typedef struct voxsift_kit_listening voxsift_kit_listening;

/* Listens; wav null, or the WAV file of the call's audio (a range: the folder of a PORT.wav
   for each call), written as the audio comes and complete at close. Plans the analysis.
   Null with the sentence in why ("could not bind a UDP socket to 127.0.0.1:5004: address in
   use") when it cannot listen. */
VOXSIFT_KIT_API voxsift_kit_listening* VOXSIFT_KIT_CALL voxsift_kit_listen_open(const char* address, unsigned int seconds,
                                                                               unsigned int feature_count,
                                                                               unsigned int frame_ms, const char* wav,
                                                                               char* why, unsigned int size);
/* The same with the feature steps of options (of them only features, frame_ms, mfcc, lifter,
   deltas and cmvn count), as voxsift listen takes them: each frame of
   voxsift_kit_options_width values. The deltas hold a frame back until the 2 x deltas frames
   after it have come, and when a call ends its last frames go with the last frame standing
   in for those beyond it; cmvn is the running normalisation: frame t over the mean and
   population standard deviation of frames max(0, t - 599) .. t of its call, a column that
   does not change over them 0. "invalid argument" for options whose problem is not "". */
VOXSIFT_KIT_API voxsift_kit_listening* VOXSIFT_KIT_CALL voxsift_kit_listen_open_steps(const char* address,
                                                                                     unsigned int seconds,
                                                                                     const voxsift_kit_options* options,
                                                                                     const char* wav, char* why,
                                                                                     unsigned int size);
/* "ADDR:PORT" of the first call, with the port the system chose for port 0. */
VOXSIFT_KIT_API unsigned int VOXSIFT_KIT_CALL voxsift_kit_listen_address(const voxsift_kit_listening* listening,
                                                                        char* text, unsigned int size);
/* The number of calls (ports). */
VOXSIFT_KIT_API unsigned int VOXSIFT_KIT_CALL voxsift_kit_listen_calls(const voxsift_kit_listening* listening);
/* The oldest frame waiting: feature_count values (or the options' width) into out and its
   call's port into *port; 1. 0 when none came within timeout_ms; -1 once every call has ended and every frame was
   taken (or on a null argument). */
VOXSIFT_KIT_API int VOXSIFT_KIT_CALL voxsift_kit_listen_next(voxsift_kit_listening* listening, double* out,
                                                            unsigned short* port, unsigned int timeout_ms);
/* Frames not kept because the caller had not taken those before them. */
VOXSIFT_KIT_API unsigned long long VOXSIFT_KIT_CALL voxsift_kit_listen_dropped(const voxsift_kit_listening* listening);
/* Ends the calls, completes their WAV files, frees the ports and releases the listening:
   1, or 0 with the sentence in why when a WAV file could not be saved. Null is ignored (1). */
VOXSIFT_KIT_API int VOXSIFT_KIT_CALL voxsift_kit_listen_close(voxsift_kit_listening* listening, char* why,
                                                             unsigned int size);

#ifdef __cplusplus
}
#endif
