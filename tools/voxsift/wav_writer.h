#pragma once

#include <cstddef>
#include <string>

class output_file;

// Checks that `name` can be created or written, before the work that would go into it.
// A name that exists but is no regular file (a named pipe, a device) is refused without
// being opened, so the check never blocks. A file that is missing is created empty (and
// `created` set), an existing one is left as it is. "-" (standard output) always passes.
bool probe_output_file(const std::string& name, bool& created, std::string& why);

// Writes samples in the analysis format as a WAV file, through save_memory_to_wav into
// the output's file, or to standard output; the caller commits the output. False with a
// sentence in why.
bool write_wav(output_file& out, const unsigned char* pcm, std::size_t size, std::string& why);
// The same into `name`, complete or not at all; every failure is "could not write 'NAME'".
bool write_wav(const std::string& name, const unsigned char* pcm, std::size_t size, std::string& why);
// When a recording's output cannot be written at the end after all, the audio goes to a
// file of its own, voxsift-recording-YYYYMMDD-HHMMSS.wav, in the current folder, else in
// the temporary one; its path, or empty when neither could be made.
std::string save_recording_elsewhere(const unsigned char* pcm, std::size_t size);
