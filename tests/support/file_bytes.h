#pragma once

#include <cstddef>
#include <string>
#include <vector>

// Whole-file helpers for checking what a stream or an export left on disk.
std::vector<unsigned char> read_file_bytes(const std::string& path);
std::string read_file_text(const std::string& path);  // empty when the file cannot be read
void write_file_bytes(const std::string& path, const std::vector<unsigned char>& bytes);
std::vector<unsigned char> byte_ramp(std::size_t count);  // 0, 1, 2, ... modulo 251
