#pragma once

#include <string>
#include <vector>

#include "analysis/exports/voxsift.h"

// The samples of a WAV file as the analysis library loads them; none when it refuses the file.
inline std::vector<unsigned char> load_wav(const std::string& path)
{
    unsigned int size = 0;
    void* data = load_wav_file_to_mem(path.c_str(), &size);
    if (data == nullptr) return {};
    std::vector<unsigned char> bytes(static_cast<unsigned char*>(data), static_cast<unsigned char*>(data) + size);
    memory_free(data);
    return bytes;
}
