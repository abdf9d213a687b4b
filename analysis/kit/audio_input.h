#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "analysis/kit/input_file.h"
#include "analysis/kit/wav_facts.h"

class converted_audio;

// The check command's verdict: one line, and its exit status (the verdict of wav_facts:
// check_wav_file's code, or 6 for an accepted file whose data chunk declares more than the
// file holds).
struct wav_verdict {
    std::string line;
    int status = 1;
};

// The audio a command reads, from one input opened once: the samples of a WAV file, whose
// header the WAV library reads from the input, headerless samples in the analysis format,
// or any audio libsndfile reads converted to the analysis format (analyze --convert); a file
// by name, or standard input for "-". The samples are handed out as they arrive, so neither
// a long file nor a pipe is ever held whole. Functions that can fail return false and leave
// one sentence naming the input in `why`.
class audio_input {
public:
    audio_input();
    ~audio_input();

    // The verdict on a WAV file, with what it holds and, for a refused one, a sox command
    // that converts it. The codes are those check_wav_file gives for the same file. A
    // stream of unknown length (standard input) is read to its end to say how long it is.
    static wav_verdict judge(const std::string& name);

    // A WAV file's samples: a refused file fails with the verdict's line; a file cut
    // short is read as far as it goes, with a warning once the end is reached. Standard
    // input whose data chunk declares 0 or 0xFFFFFFFF bytes (what writers to a pipe leave)
    // is read to its end without one.
    bool open_wav(const std::string& name, std::string& why);
    // Headerless samples.
    bool open_raw(const std::string& name, std::string& why);
    // Any audio libsndfile reads, mixed to one channel and resampled to 8000 Hz with libsoxr
    // (converted_audio); 8000 Hz mono 16-bit PCM passes unchanged. Its length in samples is
    // known only at its end.
    bool open_converted(const std::string& name, std::string& why);

    // Standard input, or "'NAME'", as messages name the input.
    const std::string& shown() const { return in.shown(); }
    // The sample bytes it holds, when known before they are read (a file): else false.
    bool sample_bytes_known() const { return in.is_file() && !converted; }
    // Whether the input is standard input (or another stream), whose bytes come as they arrive.
    bool from_stream() const { return !in.is_file(); }
    std::uint64_t sample_bytes() const { return file_bytes; }
    // Hands out only the sample bytes from first to end (counted from the first sample):
    // the time range of a plot. Before the first read.
    void keep_range(std::uint64_t first, std::uint64_t end);

    // Sample bytes as they arrive, up to count: it waits only while none has come yet. 0 at the end.
    std::size_t read(unsigned char* buffer, std::size_t count);
    // A file's sample bytes from `first` on (counted as sample_bytes counts them), up to
    // count, fewer only at their end: threads may each read a part at once. Not with read.
    std::size_t read_at(std::uint64_t first, unsigned char* buffer, std::size_t count);
    // Reads up to count, fewer only at the end.
    std::size_t read_fully(unsigned char* buffer, std::size_t count);
    // Once read gave 0: false with the reason when the input failed or held no samples.
    bool finish(std::string& why) const;
    // For a WAV file cut short, the sentence that says so (for standard input once its end
    // came); else empty.
    std::string warning() const;
    // The sample bytes handed out so far.
    std::uint64_t bytes_read() const { return delivered_bytes; }

private:
    // Reads the header; false with the sentence that says why.
    bool read_header(const std::string& name, std::string& why);
    // read() of converted audio.
    std::size_t read_converted(unsigned char* buffer, std::size_t count);

    input_file in;
    bool wav = false;
    wav_facts facts;
    std::uint64_t remaining_bytes = 0;  // sample bytes still to come, at most
    std::uint64_t file_bytes = 0;       // a file's sample bytes
    std::int64_t file_offset = 0;       // where in the file they begin
    std::atomic<std::uint64_t> delivered_bytes{0};
    std::unique_ptr<converted_audio> converted;
    std::vector<unsigned char> converted_bytes;  // converted and not handed out yet, from converted_at
    std::size_t converted_at = 0;
    std::string conversion_failure;  // why the conversion failed, once it did
};
