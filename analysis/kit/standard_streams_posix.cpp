#include "analysis/kit/standard_streams.h"

// POSIX streams pass every byte as it is.
void standard_streams::make_binary(std::FILE*) {}
