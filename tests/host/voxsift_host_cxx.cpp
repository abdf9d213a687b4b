// The C host compiled as C++: voxsift.h takes both languages.
#include "voxsift_host.c"
