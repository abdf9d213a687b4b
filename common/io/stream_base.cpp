#include "common/io/stream_base.h"

// Out of line so that the vtable and the type information live in the common library.
stream_base::stream_base() = default;

stream_base::~stream_base() = default;
