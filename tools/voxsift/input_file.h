#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Inputs the commands read by name. Each function that can fail returns false and
// leaves one sentence naming the file and the reason in `why`.

// A regular file that can be opened for reading and holds at least one byte: no
// directory, named pipe, device or socket (reading those would block or mislead).
bool check_input_file(const std::string& name, std::string& why);

// The whole file after check_input_file, or standard input for "-".
bool read_input_file(const std::string& name, std::vector<unsigned char>& data, std::string& why);
