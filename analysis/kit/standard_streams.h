#pragma once

#include <cstdio>

// Standard input and output carry WAV, PNG, .npy and raw PCM bytes: nothing may turn a
// line feed into CR LF or stop at a Ctrl-Z on the way.
class standard_streams {
public:
    static void make_binary(std::FILE* stream);
};
