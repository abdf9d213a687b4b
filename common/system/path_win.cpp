#include "common/system/path.h"

// The only place that knows the separator.
const char path::SEPARATOR = '\\';
