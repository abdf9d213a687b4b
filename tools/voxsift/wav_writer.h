#pragma once

#include <cstddef>
#include <string>

// Checks that `name` can be created or written, before the work that would go into it.
// A file that is missing is created empty (and `created` set), an existing one is left
// as it is. "-" (standard output) always passes.
bool probe_output_file(const std::string& name, bool& created, std::string& why);

// Writes samples in the analysis format as a WAV file through save_memory_to_wav, or
// to standard output for "-". False with a sentence in why.
bool write_wav(const std::string& name, const unsigned char* pcm, std::size_t size, std::string& why);
