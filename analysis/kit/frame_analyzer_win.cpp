/*
 * Reads and sets the precision field of the floating-point control word through _controlfp.
 */
#include "analysis/kit/frame_analyzer.h"

#include <float.h>

unsigned int frame_analyzer::precision() { return _controlfp(0, 0) & _MCW_PC; }

void frame_analyzer::set_precision(unsigned int control) { _controlfp(control, _MCW_PC); }
