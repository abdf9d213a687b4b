#include "analysis/kit/frame_analyzer.h"

// Every thread computes alike here.
unsigned int frame_analyzer::precision() { return 0; }

void frame_analyzer::set_precision(unsigned int) {}
