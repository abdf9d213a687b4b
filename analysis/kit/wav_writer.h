#pragma once

#include <cstddef>
#include <string>

class output_file;

// Opens `name` for a WAV file written at the end of a long command, so that a name it
// cannot write is refused before the work: its temporary file is made now and put in
// place by the commit at the end; a command that fails leaves the name as it was. A name
// that exists but is no regular file (a named pipe, a device) is refused without being
// opened, so this never blocks. "-" is standard output.
bool open_wav_output(output_file& out, const std::string& name, std::string& why);

// Writes samples in the analysis format as a WAV file, byte for byte what
// save_memory_to_wav writes, through the output's own open file, or to standard output;
// the caller commits the output. False with a sentence in why.
bool write_wav(output_file& out, const unsigned char* pcm, std::size_t size, std::string& why);
// The same into `name`, complete or not at all; a failure is "could not write 'NAME' (reason)".
bool write_wav(const std::string& name, const unsigned char* pcm, std::size_t size, std::string& why);
// When a recording's output cannot be written at the end after all, the audio goes to a
// file of its own, voxsift-recording-YYYYMMDD-HHMMSS.wav, in the current folder, else in
// the temporary one; its path, or empty when neither could be made.
std::string save_recording_elsewhere(const unsigned char* pcm, std::size_t size);
