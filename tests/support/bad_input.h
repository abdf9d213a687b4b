#pragma once

#include <string>

class temp_dir;

// Runs every voxsift command that reads a file by name on `path` and expects the same
// refusal from each: status 1, one line naming the file in quotes and holding `reason`,
// nothing else printed and no output file left behind.
void expect_every_command_refuses(const temp_dir& dir, const std::string& path, const std::string& reason);
