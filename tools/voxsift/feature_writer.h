#pragma once

#include <cstdio>
#include <string>

#include "tools/voxsift/audio_input.h"

// The two output formats of analyze.
enum class e_feature_format { csv, npy };

// "npy" for a name ending in .npy, else "csv"; an explicit --format wins over this.
e_feature_format format_for_name(const std::string& name);

// One line per frame, values as %.17g (each reads back as the same double), comma separated,
// formatted on `threads` threads (0: one per processor) and written in order. Both writers
// hand the file large blocks; false when a write fails.
bool write_csv(std::FILE* out, const feature_table& t, unsigned int threads);
// NumPy's .npy format, version 1.0, float64 little-endian, shape (frames, features).
bool write_npy(std::FILE* out, const feature_table& t);
