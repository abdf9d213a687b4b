/*
 * Sets the stream's descriptor to binary, so the runtime translates no bytes.
 */
#include "analysis/kit/standard_streams.h"

#include <fcntl.h>
#include <io.h>

void standard_streams::make_binary(std::FILE* stream) { _setmode(_fileno(stream), _O_BINARY); }
